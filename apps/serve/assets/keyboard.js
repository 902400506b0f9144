// The web wizard's one keyboard rule: Enter on a radio button does not
// submit the page. A person who picks a choice with the arrow keys and
// presses Enter means to go on with it, not to click the page's default
// (on Head Cleaning that is Cancel, so that a stray Enter uses no ink);
// they move to the button they mean. Elsewhere Enter clicks the default,
// as the page works without this script.
(function () {
  'use strict';
  document.addEventListener('keydown', function (event) {
    var target = event.target;
    if (event.key === 'Enter' && target instanceof HTMLInputElement && target.type === 'radio') {
      event.preventDefault();
    }
  });
})();
