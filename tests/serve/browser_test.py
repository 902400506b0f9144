#!/usr/bin/python3
"""The web wizard as a person uses it, in a headless Debian chromium: every
wizard clicked through (with the keyboard, too, and without JavaScript),
what reached the printer compared byte for byte with the tests' expected
jobs; other languages; a slow printer with progress, a stall and "Stop after
this job"; SIGTERM in the middle of a job; taking over a wizard left
waiting; the page for a browser without the token; and the committed
screenshots in docs/ kept current.

VORL_UPDATE_SCREENSHOT=1 writes fresh docs/serve-*.png pictures and their
digests instead of comparing."""

import hashlib
import http.client
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from selenium.common.exceptions import StaleElementReferenceException, WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

from serve_harness import (ARTIFACTS, DOCS_DIR, VORL, Client, Server, cleanup_on_termination, SlowReader, black_sheet, chromium, color_sheet,
                           expected_job, processes_left)

SCREENSHOTS = os.path.join(ARTIFACTS, "screenshots")
STYLE_SHEET = os.path.join(os.path.dirname(DOCS_DIR), "apps", "serve", "assets", "style.css")
VERTICAL_SHEET_BYTES = 1048932


class Wizard:
    """One browser on one server, clicking as a person does."""

    def __init__(self, test, server, driver):
        self.test, self.server, self.driver = test, server, driver
        driver.get(server.url)
        # The token has left the address bar.
        test.assertEqual(driver.current_url, server.base + "/")

    def css(self, selector):
        return self.driver.find_elements(By.CSS_SELECTOR, selector)

    def settled(self, timeout=60):
        """Waits for a page that asks something: a wizard page or the start page."""
        def ready(driver):
            try:
                return driver.execute_script(
                    "return document.readyState === 'complete' && "
                    "!!document.querySelector('form.wizard, form.commands, p.notice') && "
                    "!document.querySelector('section.progress')")
            except StaleElementReferenceException:
                return False
        WebDriverWait(self.driver, timeout, 0.05).until(ready)

    def submit(self, element, timeout=60):
        old = self.driver.find_element(By.TAG_NAME, "html")
        element.click()
        WebDriverWait(self.driver, 10, 0.05).until(lambda d: self._stale(old))
        self.settled(timeout)

    @staticmethod
    def _stale(element):
        try:
            element.tag_name
            return False
        except WebDriverException:
            # Stale, or (during the navigation) "does not belong to the document".
            return True

    def start(self, command_id):
        self.submit(self.driver.find_element(By.CSS_SELECTOR, 'form.commands button[value="%d"]' % command_id))

    def buttons(self):
        return [b.text for b in self.css("form.wizard .buttons button")]

    def click(self, label, timeout=60):
        for button in self.css("form.wizard .buttons button"):
            if button.text == label:
                self.submit(button, timeout)
                return
        self.test.fail("no button %r on the page; it has %r" % (label, self.buttons()))

    def pick(self, values):
        for number, value in values.items():
            Select(self.driver.find_element(By.ID, "picker%d" % number)).select_by_value(str(value))

    def picked(self):
        return [int(Select(s).first_selected_option.text) for s in self.css(".pickers select")]

    def title(self):
        return self.driver.find_element(By.TAG_NAME, "h1").text

    def message(self):
        return self.driver.find_element(By.CSS_SELECTOR, "p.message").text

    def result(self):
        return self.driver.find_element(By.CSS_SELECTOR, "section.result").text

    def screenshot(self, name):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        path = os.path.join(SCREENSHOTS, name + ".png")
        self.driver.save_screenshot(path)
        return path

    def check_labels(self, focus=True):
        """Every control has a label; the default button is marked (and, on a
        page just shown, has the focus)."""
        for control in self.css("select, input[type=radio]"):
            label = self.css('label[for="%s"]' % control.get_attribute("id"))
            self.test.assertTrue(label and label[0].text.strip(), control.get_attribute("outerHTML"))
        defaults = self.css("form.wizard .buttons button.default")
        if defaults and focus:
            self.test.assertEqual(self.driver.switch_to.active_element, defaults[0])


def command_names(language):
    """The command names as the plug-in lists them in the language."""
    out = subprocess.run([VORL, "--language", language, "list"], stdout=subprocess.PIPE, text=True,
                         check=True).stdout
    return {int(line.split()[0]): line.split(None, 2)[2] for line in out.splitlines()}


class ClickThrough(unittest.TestCase):
    def setUp(self):
        self.server = Server()
        self.addCleanup(self.server.stop)
        self.driver = chromium()
        self.addCleanup(self.driver.quit)
        self.wizard = Wizard(self, self.server, self.driver)

    def test_nozzle_check_clean_by_keyboard_and_back(self):
        w = self.wizard
        start = w.driver.find_element(By.CSS_SELECTOR, "main").text
        self.assertIn("virtual printer", start)
        self.assertIn("nothing reaches a printer", start)
        self.assertIn("Language: English", w.driver.find_element(By.CSS_SELECTOR, "header").text)
        w.start(1)
        self.assertEqual(w.buttons(), ["Cancel", "Print"])
        w.check_labels()
        w.click("Print")
        # The result page: both samples enlarged three times with crisp
        # pixels, side by side, captioned, each a click from its real size.
        images = w.css(".samples img")
        self.assertEqual([c.text for c in w.css(".samples figcaption")], ["Good", "Cleaning needed"])
        for image in images:
            natural = w.driver.execute_script("return [arguments[0].naturalWidth, arguments[0].naturalHeight, "
                                              "arguments[0].clientWidth, arguments[0].clientHeight]", image)
            self.assertGreater(natural[0], 0, "image not loaded")
            self.assertEqual([3 * n for n in natural[:2]], natural[2:])
            self.assertEqual(w.driver.execute_script("return getComputedStyle(arguments[0]).imageRendering", image),
                             "pixelated")
        self.assertEqual(images[0].rect["y"], images[1].rect["y"])
        self.assertLess(images[0].rect["x"] + images[0].rect["width"], images[1].rect["x"])
        self.assertIn("\n", w.message())  # the message keeps its line break
        w.check_labels()
        w.screenshot("nozzle-check-result")
        real = w.css(".samples a.real-size")[0]
        self.assertEqual(real.text, "Real size (72 \u00d7 36 pixels)")
        real.click()
        WebDriverWait(w.driver, 10).until(lambda d: d.current_url.endswith("/image/4"))
        shown = w.driver.execute_script("var i = document.images[0]; return [i.naturalWidth, i.width]")
        self.assertEqual(shown, [72, 72])
        w.driver.back()
        w.settled()
        w.click("Clean")
        # Head Cleaning by keyboard alone: from the focused default button
        # back to the radio buttons, down to "Black Only", over to "Start".
        self.assertEqual(w.title(), "Head Cleaning")
        w.check_labels()
        w.screenshot("head-cleaning-start")
        focused = w.driver.switch_to.active_element
        self.assertEqual(focused.text, "Cancel")
        # Cancel is the default (a stray Enter must not use ink), and looks it.
        colors = [w.driver.execute_script("return getComputedStyle(arguments[0]).backgroundColor", b)
                  for b in w.css("form.wizard .buttons button")]
        self.assertNotEqual(colors[0], colors[1])
        self.assertIn("Cancel", w.driver.find_element(By.ID, "enter-hint").text)
        old = w.driver.find_element(By.TAG_NAME, "html")
        focused.send_keys(Keys.SHIFT, Keys.TAB)
        w.driver.switch_to.active_element.send_keys(Keys.ARROW_DOWN)
        w.driver.switch_to.active_element.send_keys(Keys.ARROW_DOWN)
        self.assertEqual(w.driver.find_element(By.CSS_SELECTOR, "input[name=radio]:checked").get_attribute("id"),
                         "radio3")
        # Enter on the chosen radio button does not submit (it would cancel):
        # the page stays, with the choice.
        w.driver.switch_to.active_element.send_keys(Keys.ENTER)
        time.sleep(0.5)
        self.assertFalse(w._stale(old))
        self.assertEqual(w.title(), "Head Cleaning")
        self.assertEqual(w.driver.switch_to.active_element.get_attribute("id"), "radio3")
        w.driver.switch_to.active_element.send_keys(Keys.TAB)
        w.driver.switch_to.active_element.send_keys(Keys.TAB)
        self.assertEqual(w.driver.switch_to.active_element.text, "Start")
        w.driver.switch_to.active_element.send_keys(Keys.ENTER)
        WebDriverWait(w.driver, 10).until(lambda d: w._stale(old))
        w.settled()
        w.screenshot("head-cleaning-result")
        w.click("Print Nozzle Check Pattern")
        self.assertEqual(w.title(), "Nozzle Check")
        w.click("Print")
        w.click("Finish")
        self.assertIn("Finished.", w.result())
        self.assertEqual(self.server.capture(), expected_job("nozzle", "cleaning:1", "nozzle"))

    def test_cleaning_whose_check_is_declined_is_finished(self):
        # The cleaning was done; only the nozzle check it went on with was
        # cancelled, before it sent anything.
        w = self.wizard
        w.start(2)
        w.click("Start")
        w.click("Print Nozzle Check Pattern")
        self.assertEqual(w.title(), "Nozzle Check")
        w.click("Cancel")
        result = w.result()
        self.assertIn("Head Cleaning: Finished.", result)
        self.assertIn('"Nozzle Check", which followed, was cancelled before it sent anything.', result)
        self.assertEqual(self.server.capture(), expected_job("cleaning:0"))

    def test_alignment_with_realignment_skip_and_enter(self):
        w = self.wizard
        w.start(3)
        pages = []

        def shot(name, fresh=True):
            pages.append(w.screenshot("alignment-%d-%s" % (len(pages) + 1, name)))
            w.check_labels(focus=fresh)

        shot("start")
        w.click("Next >")
        shot("vertical-print")
        self.assertEqual(w.buttons(), ["Cancel", "Skip >>", "Print"])
        w.click("Print")
        shot("vertical-pickers")
        self.assertEqual(w.picked(), [4, 4, 4, 4, 4])
        w.pick({1: 1, 2: 2, 3: 3, 4: 6, 5: 7})
        w.click("Realignment")
        shot("vertical-print-again")
        w.click("Print")
        # The page shown again starts at its defaults, as every page does.
        self.assertEqual(w.picked(), [4, 4, 4, 4, 4])
        w.pick({1: 5})
        shot("vertical-pickers-again", fresh=False)
        w.click("Next >")
        shot("black-print")
        w.click("Skip >>")
        shot("color-print")
        self.assertEqual(w.buttons(), ["Cancel", "Print"])
        w.click("Print")
        shot("color-pickers")
        w.pick({1: 7})
        # Enter in the form submits the page's default, "Finish".
        old = w.driver.find_element(By.TAG_NAME, "html")
        w.driver.find_element(By.ID, "picker1").send_keys(Keys.ENTER)
        if not w._stale(old):
            w.driver.find_element(By.CSS_SELECTOR, "button.default").send_keys(Keys.ENTER)
        WebDriverWait(w.driver, 10).until(lambda d: w._stale(old))
        w.settled()
        self.assertIn("Finished.", w.result())
        w.screenshot("alignment-9-finished")
        self.assertEqual(len(pages), 8)
        self.assertEqual(self.server.capture(),
                         expected_job("vertical", "bid:1,2,3,6,7", "vertical", "bid:5,4,4,4,4", color_sheet(),
                                      "color:7"))


# Words that show an English sentence of the program ("Bytes", "was" and
# "Browser" are German too); paths, file names and the address are taken out
# first.
ENGLISH = re.compile(r"\b(the|of|to|and|is|has|from|this|that|with|for|at|no|nothing|printer|page|job|jobs|"
                     r"wizard|sent|started|address|language|output|finished|cancelled|stopped|"
                     r"reached|working|sending|busy|image|size|take|over|back|switch|access)\b", re.IGNORECASE)


def english_sentences(driver):
    """The bits of the page's text (and its title) that read as English.
    Not yet looked at: how a wizard ended (the heading after the command's
    name and the line under it), which the worker words
    (apps/serve/wizard_worker.cpp) and the job runner's rewrite translates."""
    text = driver.execute_script(
        "var body = document.body.cloneNode(true);"
        "body.querySelectorAll('section.result > h2, section.result > p').forEach(function (e) { e.remove(); });"
        "document.documentElement.appendChild(body); var text = body.innerText; body.remove();"
        "return document.title + '\\n' + text")
    text = re.sub(r"\S*[/.?=]\S*", " ", text)
    return [line for line in text.splitlines() if ENGLISH.search(line)]


class Languages(unittest.TestCase):
    def test_german_and_japanese_show_their_texts_and_send_the_same_bytes(self):
        # German: the nozzle check's second buttons, "Print" and "Finish".
        de = self.run_in("de", 1, [1, 1])
        self.assertEqual(de, expected_job("nozzle"))
        # German: the cleaning, whose result page has the longest labels.
        self.assertEqual(self.run_in("de", 2, [1, 1]), expected_job("cleaning:0"))
        # Japanese: the whole alignment on each page's default button.
        ja = self.run_in("ja", 3, [None] * 7)
        self.assertEqual(ja, expected_job("vertical", "bid:4,4,4,4,4", black_sheet(), "black:4", color_sheet(),
                                          "color:4"))

    def run_in(self, language, command_id, clicks):
        """Clicks through: a button index per page, None for the page's default."""
        names = command_names(language)
        with Server("--language", language) as server:
            driver = chromium(width=1280)
            try:
                w = Wizard(self, server, driver)
                self.assertEqual(driver.find_element(By.TAG_NAME, "html").get_attribute("lang"), language)
                self.assertEqual([b.text for b in w.css("form.commands button")], [names[1], names[2], names[3]])
                w.start(command_id)
                self.assertEqual(w.title(), names[command_id])
                for index, click in enumerate(clicks):
                    self.assertNotIn("Click [", w.message())
                    self.assertEqual(english_sentences(driver), [])
                    buttons = w.css("form.wizard .buttons button")
                    # At 1280 px the buttons keep to one row, with the longer labels too.
                    self.assertEqual(len({b.location["y"] for b in buttons}), 1, [b.text for b in buttons])
                    target = buttons[click] if click is not None else w.css("form.wizard .buttons button.default")[0]
                    if index == 0:
                        w.screenshot("%s-first-page" % language)
                    w.submit(target)
                self.assertTrue(w.css("section.result"))
                return server.capture()
            finally:
                driver.quit()

    def test_every_page_in_german_and_japanese_has_no_english_sentence(self):
        for language in ("de", "ja"):
            with self.subTest(language):
                self.every_page_in(language)

    def every_page_in(self, language):
        directory = tempfile.mkdtemp(prefix="vorl-fifo-")
        reader = SlowReader(directory, rate=300 * 1024)
        server = Server("--language", language, "-o", reader.path)
        first = second = None
        pages = {}

        def look(name, driver):
            pages[name] = english_sentences(driver)
            self.assertEqual(driver.find_element(By.TAG_NAME, "html").get_attribute("lang"), language)
            path = os.path.join(SCREENSHOTS, "%s-%s.png" % (language, name))
            os.makedirs(SCREENSHOTS, exist_ok=True)
            driver.save_screenshot(path)

        try:
            first = chromium()
            # Without the token: the page that says which address to open.
            first.get(server.base + "/")
            look("no-access", first)
            w = Wizard(self, server, first)
            look("start", first)
            w.start(3)
            look("wizard", first)
            w.submit(w.css("form.wizard .buttons button.default")[0])
            second = chromium()
            Wizard(self, server, second)
            look("busy", second)
            second.find_element(By.CSS_SELECTOR, ".take-over a").click()
            WebDriverWait(second, 10).until(lambda d: d.find_elements(By.CSS_SELECTOR, "form.take-over"))
            look("take-over", second)
            second.find_element(By.CSS_SELECTOR, "a.back").click()
            WebDriverWait(second, 10).until(lambda d: d.find_elements(By.CSS_SELECTOR, ".take-over a"))
            # The vertical print, sent slowly: the progress, then the stop.
            print_button = w.css("form.wizard .buttons button")[2]
            print_button.click()
            WebDriverWait(first, 10).until(lambda d: d.find_elements(By.ID, "progress-bar"))
            WebDriverWait(first, 10).until(lambda d: d.find_element(By.ID, "progress-text").text)
            look("working", first)
            second.refresh()
            look("busy-working", second)
            first.find_element(By.CSS_SELECTOR, "form[action='/stop'] button").click()
            w.settled(90)
            look("end", first)
        finally:
            for driver in (first, second):
                if driver is not None:
                    driver.quit()
            server.stop()
            reader.close()
            shutil.rmtree(directory, ignore_errors=True)
        self.assertEqual({name: [] for name in pages}, pages)

    def test_the_start_page_switches_the_language_between_wizards(self):
        with Server() as server:
            driver = chromium()
            try:
                w = Wizard(self, server, driver)
                for language, column, switch in (("de", "1", "Switch"), ("ja", "9", "Wechseln")):
                    Select(driver.find_element(By.ID, "language")).select_by_value(column)
                    button = driver.find_element(By.CSS_SELECTOR, "form.language-choice button")
                    self.assertEqual(button.text, switch)
                    w.submit(button)
                    names = command_names(language)
                    self.assertEqual(driver.find_element(By.TAG_NAME, "html").get_attribute("lang"), language)
                    self.assertEqual([b.text for b in w.css("form.commands button")], [names[1], names[2], names[3]])
                    self.assertEqual(english_sentences(driver), [])
                    w.screenshot("switched-to-%s" % language)
                # A wizard in the new language sends the same bytes, by button index.
                w.start(1)
                self.assertEqual(w.title(), command_names("ja")[1])
                # While it runs the language stays: the start page's form is gone.
                self.assertFalse(w.css("form.language-choice"))
                w.submit(w.css("form.wizard .buttons button")[1])
                w.submit(w.css("form.wizard .buttons button")[1])
                self.assertTrue(w.css("section.result"))
                self.assertEqual(server.capture(), expected_job("nozzle"))
            finally:
                driver.quit()


class TakeOver(unittest.TestCase):
    def test_another_browser_takes_over_a_waiting_wizard_and_nothing_is_sent(self):
        with Server() as server:
            first = chromium()
            second = None
            try:
                a = Wizard(self, server, first)
                a.start(2)
                self.assertEqual(a.title(), "Head Cleaning")
                second = chromium()
                b = Wizard(self, server, second)
                self.assertIn("The printer is busy", b.title())
                second.find_element(By.CSS_SELECTOR, ".take-over a").click()
                WebDriverWait(second, 10).until(lambda d: d.find_elements(By.CSS_SELECTOR, "form.take-over"))
                # The confirmation names who started it and when.
                self.assertRegex(second.find_element(By.TAG_NAME, "main").text,
                                 r"\u201cHead Cleaning\u201d was started by another browser at \d\d:\d\d:\d\d")
                b.screenshot("take-over-confirm")
                b.submit(second.find_element(By.CSS_SELECTOR, "form.take-over button"))
                self.assertEqual(b.title(), "Head Cleaning")
                self.assertIsNone(server.capture())
                # The first browser's click is refused now; the second one's is the wizard's.
                old = first.find_element(By.TAG_NAME, "html")
                [x for x in a.css("form.wizard .buttons button") if x.text == "Start"][0].click()
                WebDriverWait(first, 10).until(lambda d: a._stale(old))
                # It is told that its wizard was taken over, not only that the printer is busy.
                self.assertEqual(a.title(), "Your wizard was taken over")
                a.screenshot("taken-over")
                self.assertRegex(first.find_element(By.TAG_NAME, "main").text,
                                 r"Another browser took over \u201cHead Cleaning\u201d at \d\d:\d\d:\d\d")
                self.assertIsNone(server.capture())
                # A browser that never ran it sees the printer busy, as before.
                third = Client(server)
                third.log_in()
                self.assertIn("The printer is busy", third.page())
                second.find_element(By.ID, "radio2").click()
                b.click("Start")
                b.click("Finish")
                self.assertIn("Finished.", b.result())
                self.assertEqual(server.capture(), expected_job("cleaning:2"))
            finally:
                first.quit()
                if second is not None:
                    second.quit()


class Access(unittest.TestCase):
    def test_without_the_token_a_page_says_which_address_to_open(self):
        with Server() as server:
            driver = chromium()
            try:
                for address in (server.base + "/", server.base + "/?token=" + "0" * 32):
                    driver.get(address)
                    main = driver.find_element(By.TAG_NAME, "main").text
                    self.assertIn("Open the address that vorl serve printed", main)
                    self.assertIn("new address", main)
                    self.assertNotIn("Nozzle Check", main)
                    self.assertFalse(driver.find_elements(By.TAG_NAME, "form"))
                os.makedirs(SCREENSHOTS, exist_ok=True)
                driver.save_screenshot(os.path.join(SCREENSHOTS, "no-access.png"))
            finally:
                driver.quit()


class NoJavaScript(unittest.TestCase):
    def test_every_click_works_as_a_plain_form(self):
        with Server() as server:
            driver = chromium(javascript=False)
            try:
                w = Wizard(self, server, driver)
                w.start(2)
                w.driver.find_element(By.ID, "radio2").click()
                w.click("Start")
                w.click("Finish")
                self.assertIn("Finished.", w.result())
                self.assertEqual(server.capture(), expected_job("cleaning:2"))
            finally:
                driver.quit()


def slow_printer_at_vertical_print(test):
    """A server whose printer is a slow FIFO reader, and a browser on the
    alignment's vertical print page; all of it stopped when the test ends."""
    directory = tempfile.mkdtemp(prefix="vorl-fifo-")
    test.addCleanup(shutil.rmtree, directory, True)
    reader = SlowReader(directory, rate=80 * 1024)
    test.addCleanup(reader.close)
    server = Server("-o", reader.path)
    test.addCleanup(server.stop)
    driver = chromium()
    test.addCleanup(driver.quit)
    w = Wizard(test, server, driver)
    test.assertIn("the pipe " + reader.path, driver.find_element(By.CSS_SELECTOR, "main").text)
    w.start(3)
    w.click("Next >")
    return reader, server, driver, w


class RealPrinters(unittest.TestCase):
    """A character device is a real printer to the program: /dev/null and
    /dev/full stand in for one here."""

    def test_stand_in_sheet_data_is_never_offered_to_a_real_printer(self):
        with Server("-o", "/dev/null") as server:
            driver = chromium()
            try:
                w = Wizard(self, server, driver)
                # A real printer to the stand-in rule, said to discard what it takes.
                self.assertIn("/dev/null, which discards", driver.find_element(By.CSS_SELECTOR, "main").text)
                w.start(3)
                w.click("Next >")
                self.assertFalse(w.css("#notice"))  # the vertical sheet is the plug-in's own
                w.click("Print")
                w.click("Next >")
                # The toolkit's driver skips the black sheet and ends before
                # the color one, as for every host: no horizontal page is
                # offered, and the end page says why.
                result = w.result()
                w.screenshot("stand-in-blocked")
                sent = len(expected_job("vertical", "bid:4,4,4,4,4"))
                self.assertIn("%d bytes reached /dev/null" % sent, result)
                self.assertIn("stand-in", result)
                self.assertIn("--sheet-black", result)
            finally:
                driver.quit()

    def test_a_failed_write_shows_the_bytes_delivered_and_the_error(self):
        with Server("-o", "/dev/full") as server:
            driver = chromium()
            try:
                w = Wizard(self, server, driver)
                w.start(1)
                w.click("Print")
                result = w.result()
                self.assertIn("The printer did not take the job.", result)
                self.assertIn("No space left on device", result)
                self.assertIn("0 bytes reached the printer", result)
            finally:
                driver.quit()


class SlowPrinter(unittest.TestCase):
    def test_progress_stall_leaving_and_stop_after_this_job(self):
        reader, server, driver, w = slow_printer_at_vertical_print(self)
        old = driver.find_element(By.TAG_NAME, "html")
        [b for b in w.css("form.wizard .buttons button") if b.text == "Print"][0].click()
        WebDriverWait(driver, 10).until(lambda d: w._stale(old))
        WebDriverWait(driver, 10).until(lambda d: d.find_elements(By.ID, "progress-bar"))

        def bar():
            element = driver.find_element(By.ID, "progress-bar")
            return int(float(element.get_attribute("value") or 0)), int(float(element.get_attribute("max") or 0))

        WebDriverWait(driver, 10).until(lambda d: bar()[0] > 0)
        first = bar()
        time.sleep(1.0)
        second = bar()
        self.assertEqual(first[1], VERTICAL_SHEET_BYTES)
        self.assertGreater(second[0], first[0])
        # The script keeps the text current, with the time left as the terminal shows it.
        WebDriverWait(driver, 10).until(lambda d: "s left" in d.find_element(By.ID, "progress-text").text)
        self.assertRegex(driver.find_element(By.ID, "progress-text").text,
                         r" of 1\.05 MB \(\d+%\) at \d+ kB/s, \d+ s left$")
        w.screenshot("slow-printer-progress")
        # The printer stops taking data: a notice, and the job goes on after.
        reader.paused.set()
        WebDriverWait(driver, 15).until(
            lambda d: "taken no data" in d.find_element(By.ID, "progress-stall").text)
        w.screenshot("slow-printer-stalled")
        reader.paused.clear()
        # The browser leaves in the middle of the job and comes back.
        driver.get("about:blank")
        time.sleep(0.5)
        driver.get(server.base + "/")
        WebDriverWait(driver, 10).until(lambda d: d.find_elements(By.ID, "progress-bar"))
        stop = [b for b in w.css("button") if b.text == "Stop after this job"]
        self.assertTrue(stop)
        old = driver.find_element(By.TAG_NAME, "html")
        stop[0].click()
        WebDriverWait(driver, 10).until(lambda d: w._stale(old))
        w.settled(90)
        self.assertIn("Stopped after the job", w.result())
        # The whole sheet and nothing after it.
        self.assertTrue(reader.wait_for(VERTICAL_SHEET_BYTES, 30))
        time.sleep(0.5)
        self.assertEqual(bytes(reader.received), expected_job("vertical"))


class Signals(unittest.TestCase):
    def test_sigterm_during_a_job_finishes_it_then_exits_0(self):
        reader, server, driver, w = slow_printer_at_vertical_print(self)
        [b for b in w.css("form.wizard .buttons button") if b.text == "Print"][0].click()
        self.assertTrue(reader.wait_for(64 * 1024, 20))
        server.process.send_signal(signal.SIGTERM)
        self.assertTrue(reader.wait_for(VERTICAL_SHEET_BYTES, 60))
        self.assertEqual(server.wait(30), 0)
        self.assertIn("finishing the job being sent", server.stderr())
        self.assertEqual(bytes(reader.received), expected_job("vertical"))
        self.assertEqual(processes_left(server.process.pid), [])

    def test_a_second_signal_stops_at_once_and_says_what_was_sent(self):
        reader, server, driver, w = slow_printer_at_vertical_print(self)
        [b for b in w.css("form.wizard .buttons button") if b.text == "Print"][0].click()
        self.assertTrue(reader.wait_for(64 * 1024, 20))
        server.process.send_signal(signal.SIGTERM)
        deadline = time.time() + 10
        while "finishing the job" not in server.stderr() and time.time() < deadline:
            time.sleep(0.05)
        server.process.send_signal(signal.SIGTERM)
        self.assertEqual(server.wait(30), 3)
        self.assertRegex(server.stderr(), r"stopped at once; \d+ bytes of the job had been sent; the printer may "
                                          r"need to be switched off and on")
        self.assertLess(len(reader.received), VERTICAL_SHEET_BYTES)


LEVELS = "black=81,cyan=0,magenta=-3,yellow=12"


class PrinterStatus(unittest.TestCase):
    """The start page shows the virtual printer's levels (VORL_VIRTUAL_LEVELS)
    as bars in their colours and an empty ink as a notice above the buttons;
    an output without a status shows none."""

    def supplies(self, driver):
        out = []
        for item in driver.find_elements(By.CSS_SELECTOR, ".printer-status .supplies li"):
            fills = item.find_elements(By.CSS_SELECTOR, "rect.supply-fill")
            fill = (fills[0].get_attribute("fill"), fills[0].get_attribute("width")) if fills else None
            out.append((item.find_element(By.CLASS_NAME, "supply-name").text,
                        item.find_element(By.CLASS_NAME, "supply-level").text, fill,
                        len(item.find_elements(By.TAG_NAME, "svg"))))
        return out

    def test_levels_as_bars_and_an_empty_ink_as_a_notice_in_two_languages(self):
        for language, state, some_left, heading, empty in (
                ("en", "Printer: idle", "some left", "Check the printer before you start a wizard:", "Cyan is empty"),
                ("de", "Drucker: bereit", "etwas übrig", "Prüfen Sie den Drucker, bevor Sie einen Assistenten starten:",
                 "Cyan ist leer")):
            with self.subTest(language), Server("--language", language, env={"VORL_VIRTUAL_LEVELS": LEVELS}) as server:
                driver = chromium()
                try:
                    w = Wizard(self, server, driver)
                    self.assertEqual(driver.find_element(By.ID, "printer-state").text, state)
                    # A level with a meaning has words and no bar; 0 % a bar without fill.
                    self.assertEqual(self.supplies(driver), [
                        ("Black", "81%", ("#000000", "81"), 1), ("Cyan", "0%", None, 1),
                        ("Magenta", some_left, None, 0), ("Yellow", "12%", ("#ffff00", "12"), 1)])
                    notice = driver.find_element(By.CSS_SELECTOR, ".printer-notice")
                    self.assertEqual(notice.text.splitlines(), [heading, empty])
                    # Above the wizard buttons.
                    commands = driver.find_element(By.CSS_SELECTOR, "form.commands")
                    self.assertLess(notice.location["y"], commands.location["y"])
                    w.screenshot("status-" + language)
                    # Still shown after a wizard, read again when it ended.
                    w.start(1)
                    w.submit(w.css("form.wizard .buttons button")[0])  # Cancel, by its place
                    self.assertEqual(len(self.supplies(driver)), 4)
                finally:
                    driver.quit()

    def test_an_output_without_a_status_shows_none(self):
        with Server("-o", "job.prn") as server:
            driver = chromium()
            try:
                Wizard(self, server, driver)
                self.assertFalse(driver.find_elements(By.CSS_SELECTOR, ".printer-status, .printer-notice"))
            finally:
                driver.quit()


class Screenshot(unittest.TestCase):
    """The pictures in docs/serve.md show the pages as the program renders
    them: docs/serve-nozzle-check.png (the nozzle check's result page with
    the enlarged samples), docs/serve-start-en.png and
    docs/serve-start-de.png (the start page in English and German, with the
    virtual printer's levels of LEVELS). Each digest covers the page's markup (secrets masked), the style
    sheet and the sample images, so a change to any of them fails here until
    the picture is taken again."""

    def test_the_committed_screenshots_are_current(self):
        def nozzle_check_result(w):
            w.start(1)
            w.click("Print")

        levels = {"VORL_VIRTUAL_LEVELS": LEVELS}
        for name, arguments, env, reach in (("serve-nozzle-check", (), None, nozzle_check_result),
                                            ("serve-start-en", (), levels, lambda w: None),
                                            ("serve-start-de", ("--language", "de"), levels, lambda w: None)):
            with self.subTest(name):
                self.check_picture(name, arguments, env, reach)

    def check_picture(self, name, arguments, env, reach):
        picture = os.path.join(DOCS_DIR, name + ".png")
        digest_file = os.path.join(DOCS_DIR, name + ".digest")
        with Server(*arguments, env=env) as server:
            driver = chromium(width=900, height=760)
            try:
                w = Wizard(self, server, driver)
                reach(w)
                html = driver.execute_script("return document.documentElement.outerHTML")
                html = re.sub(r'name="form" value="[0-9a-f]+"', 'name="form" value="-"', html)
                html = re.sub(r'name="page" value="\d+"', 'name="page" value="-"', html)
                digest = hashlib.sha256(html.encode())
                with open(STYLE_SHEET, "rb") as f:
                    digest.update(f.read())
                cookie = driver.get_cookie("vorl_session")["value"]
                for slot in (4, 1):
                    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
                    connection.request("GET", "/image/%d" % slot, headers={"Cookie": "vorl_session=" + cookie})
                    digest.update(connection.getresponse().read())
                    connection.close()
                fresh = digest.hexdigest()
                if os.environ.get("VORL_UPDATE_SCREENSHOT") == "1":
                    driver.save_screenshot(picture)
                    with open(digest_file, "w") as f:
                        f.write(fresh + "\n")
                    return
                with open(digest_file) as f:
                    committed = f.read().strip()
                self.assertEqual(committed, fresh,
                                 "docs/%s.png is stale: run VORL_UPDATE_SCREENSHOT=1 ctest -R serve_browser in a "
                                 "native build, look at the picture, and commit it" % name)
            finally:
                driver.quit()


if __name__ == "__main__":
    cleanup_on_termination()
    unittest.main(verbosity=2)
