// Live progress for the web wizard: every form works without this script;
// it only keeps the progress bar current and shows the next page as soon
// as there is one, by polling /progress.json.
(function () {
  'use strict';
  var watched = document.querySelector('[data-watch]');
  if (!watched) return;
  var sequence = watched.getAttribute('data-sequence');
  var bar = document.getElementById('progress-bar');
  var text = document.getElementById('progress-text');
  var stall = document.getElementById('progress-stall');

  function poll() {
    fetch('/progress.json', {credentials: 'same-origin', cache: 'no-store'})
      .then(function (reply) {
        if (!reply.ok) throw new Error('status ' + reply.status);
        return reply.json();
      })
      .then(function (state) {
        if (String(state.sequence) !== sequence) {
          window.location.replace('/');
          return;
        }
        if (bar && state.sending && state.total > 0) {
          bar.max = state.total;
          bar.value = state.sent;
        }
        if (text) text.textContent = state.text;
        if (stall) stall.textContent = state.stalled;
        window.setTimeout(poll, 400);
      })
      .catch(function () {
        // The server is busy or gone for a moment: look again a bit later.
        window.setTimeout(poll, 2000);
      });
  }
  window.setTimeout(poll, 400);
})();
