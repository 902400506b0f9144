#!/usr/bin/python3
"""The start page's printers on the network, through a real avahi-daemon
on a network of the test's own (private_network.py): a server started with
a file finds a test printer on 127.0.0.1 announced by DNS-SD, a person
chooses it, and a nozzle check sends it exactly the bytes the file got; the
page with two printers found, in English, German and Japanese, in
chromium. Where the private network cannot run, the tests say why and
skip."""

import os
import re
import socket
import time
import unittest

from network_printer_test import TestPrinter, run_nozzle_check
from private_network import PrivateNetwork
from serve_harness import ARTIFACTS, Client, Server, cleanup_on_termination, expected_job

SCREENSHOTS = os.path.join(ARTIFACTS, "screenshots")


def listed(client, wanted, timeout=20):
    """The start page once it lists every text of wanted (looking again
    while the announcements reach the daemon)."""
    deadline = time.time() + timeout
    while True:
        page = client.page()
        if all(text in page for text in wanted) or time.time() > deadline:
            return page
        if "Looking for printers" not in page:
            client.post("/look-again")
        time.sleep(0.2)


class PrinterChoice(unittest.TestCase):
    def setUp(self):
        why = PrivateNetwork.unusable()
        if why:
            self.skipTest(why)
        self.network = PrivateNetwork()
        self.addCleanup(self.network.close)
        why = self.network.open()
        if why:
            self.skipTest(why)

    def test_a_printer_found_is_chosen_and_gets_what_the_file_got(self):
        with TestPrinter() as printer, Server("-o", "job.prn", env=self.network.env()) as server:
            self.network.announce("Test <b>printer</b>", "_pdl-datastream._tcp", printer.port,
                                  "ty=Maker Jet\x1b[31m 5", "note=Room 1")
            client = Client(server)
            client.log_in()
            page = listed(client, ["Test &lt;b&gt;printer&lt;/b&gt;"])
            self.assertIn("Maker Jet\\e[31m 5", page)  # the escape character shown as text
            self.assertNotIn("\x1b", page)
            # A wizard on the output given at start: the file.
            self.assertIn("Finished.", run_nozzle_check(self, client))
            with open(server.path("job.prn"), "rb") as f:
                file_job = f.read()
            self.assertEqual(file_job, expected_job("nozzle"))
            self.assertEqual(printer.jobs, [])

            value = "socket://127.0.0.1:%d" % printer.port
            self.assertIn('name="output" value="%s"' % value, page)
            self.assertEqual(client.post("/printer", output=value)[0], 303)
            page = client.page()
            self.assertIn("The next wizard uses the printer at 127.0.0.1:%d." % printer.port, page)
            deadline = time.time() + 10
            while "vorl serve: output: the printer at 127.0.0.1:%d\n" % printer.port not in server.stderr():
                self.assertLess(time.time(), deadline, server.stderr())
                time.sleep(0.05)

            self.assertIn("Finished.", run_nozzle_check(self, client))
            jobs = printer.wait_for(1)
            # The job, after any connection that only checked the printer answers.
            self.assertTrue(jobs, server.stderr())
            self.assertEqual(jobs[-1], file_job)
            self.assertEqual([job for job in jobs[:-1] if job], [])
            with open(server.path("job.prn"), "rb") as f:
                self.assertEqual(f.read(), file_job)  # nothing more went to the file

            # The stand-in sheet data, offered with a warning for the file,
            # is kept from the printer chosen, and the end page says why.
            self.assertEqual(client.post("/start", command="3")[0], 303)  # Print Head Alignment
            for label in ("Next &gt;", "Print", "Next &gt;"):
                # The first page comes once the printer was connected and its status asked.
                page = client.page_showing('name="page"')
                button = re.search(r'name="button" value="(\d+)"[^>]*>%s</button>' % label, page)
                self.assertTrue(button, page)
                sequence = re.search(r'name="page" value="(\d+)"', page).group(1)
                self.assertEqual(client.post("/answer", page=sequence, button=button.group(1))[0], 303)
                # The next page, or the start page with the result.
                deadline = time.time() + 20
                while True:
                    page = client.page()
                    shown = re.search(r'name="page" value="(\d+)"', page)
                    if (shown and shown.group(1) != sequence) or 'section class="result' in page:
                        break
                    self.assertLess(time.time(), deadline, page)
                    time.sleep(0.05)
            self.assertIn('section class="result', page)
            self.assertIn("stand-in", page)
            self.assertIn("--sheet-black", page)
            jobs = printer.wait_for(len(jobs) + 1)
            self.assertEqual(jobs[-1], expected_job("vertical", "bid:4,4,4,4,4"))

            # A printer found that no longer answers: checked before the
            # first page, said in words, nothing sent anywhere.
            gone = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            gone.bind(("127.0.0.1", 0))  # bound, never listening: refused
            self.addCleanup(gone.close)
            gone_port = gone.getsockname()[1]
            self.network.announce("Gone", "_pdl-datastream._tcp", gone_port)
            listed(client, ["Gone"])
            self.assertEqual(client.post("/printer", output="socket://127.0.0.1:%d" % gone_port)[0], 303)
            self.assertEqual(client.post("/start", command="1")[0], 303)
            deadline = time.time() + 20
            while "Nothing was sent." not in client.page():
                self.assertLess(time.time(), deadline, client.page())
                time.sleep(0.05)
            self.assertIn("no printer answers at 127.0.0.1:%d (Connection refused); is it on and on this network?"
                          % gone_port, client.page())
            self.assertEqual(len(printer.jobs), len(jobs))
            self.assertEqual(server.terminate(), 0)

    def test_the_start_page_with_two_printers_found_in_three_languages(self):
        from selenium.webdriver.common.by import By
        from browser_test import english_sentences
        from serve_harness import chromium

        with TestPrinter() as first, TestPrinter() as second:
            self.network.announce("Werkstatt 2", "_pdl-datastream._tcp", first.port, "ty=Maker Jet 5",
                                  "note=Raum 114")
            self.network.announce("Labor", "_pdl-datastream._tcp", second.port, "usb_MFG=Acme", "usb_MDL=Ink 3")
            os.makedirs(SCREENSHOTS, exist_ok=True)
            for language in ("en", "de", "ja"):
                with self.subTest(language), Server("--language", language, "-o", "job.prn", env=self.network.env()) as server:
                    client = Client(server)
                    client.log_in()
                    listed(client, ["Werkstatt 2", "Labor"])
                    driver = chromium(width=900, height=1400)
                    try:
                        driver.get(server.url)
                        items = driver.find_elements(By.CSS_SELECTOR, "ul.printer-list li")
                        self.assertEqual(len(items), 3, driver.page_source)
                        driver.save_screenshot(os.path.join(SCREENSHOTS, "printers-%s.png" % language))
                        # Choosing by its button: the page says the next wizard uses it.
                        driver.find_element(
                            By.CSS_SELECTOR, 'button[name="output"][value="socket://127.0.0.1:%d"]' % second.port
                        ).click()
                        current = driver.find_element(By.CSS_SELECTOR, 'ul.printer-list li[aria-current="true"]')
                        self.assertIn("Labor", current.text)
                        driver.save_screenshot(os.path.join(SCREENSHOTS, "printers-chosen-%s.png" % language))
                        if language != "en":
                            self.assertEqual(english_sentences(driver), [])
                    finally:
                        driver.quit()


if __name__ == "__main__":
    cleanup_on_termination()
    unittest.main(verbosity=2)
