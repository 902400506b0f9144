"""The check before paper or ink is spent, in the web wizard: on a printer
whose status speaks against the job (the virtual printer's simulated status)
the page is shown again with what the status says and "Send anyway?"; the
same button again sends, any other sends nothing; with --ignore-status
nothing is asked."""

import html
import re
import time
import unittest

from serve_harness import Client, Server, cleanup_on_termination


def sequence(page):
    return re.search(r'name="page" value="(\d+)"', page).group(1)


def settled(client, wanted, timeout=10):
    """The page once it shows wanted (the progress page shows while a job goes out)."""
    deadline = time.time() + timeout
    while True:
        page = html.unescape(client.page())
        if wanted in page or time.time() > deadline:
            return page
        time.sleep(0.05)


class StatusCheck(unittest.TestCase):
    def click(self, client, button):
        self.assertEqual(client.post("/answer", page=sequence(client.page()), button=button)[0], 303)

    def test_a_page_on_a_printer_out_of_paper_is_asked_about(self):
        with Server(env={"VORL_VIRTUAL_STATE": "media-empty-error"}) as server:
            client = Client(server)
            client.log_in()
            # No: the other button (Cancel) sends nothing.
            self.assertEqual(client.post("/start", command="1")[0], 303)
            self.click(client, "1")  # Print
            page = settled(client, "Send anyway?")
            self.assertIn("The printer is out of paper.", page)
            self.assertFalse(server.capture())
            self.click(client, "0")
            self.assertIn("Cancelled.", settled(client, "Cancelled."))
            self.assertFalse(server.capture())
            # Yes: Print again sends the pattern.
            self.assertEqual(client.post("/start", command="1")[0], 303)
            self.click(client, "1")
            settled(client, "Send anyway?")
            self.click(client, "1")
            self.assertIn("Compare the printed pattern", settled(client, "Compare the printed pattern"))
            self.click(client, "1")  # Finish: the capture is written as the run ends
            self.assertIn("Finished.", settled(client, "Finished."))
            self.assertTrue(server.capture())
            self.assertEqual(server.terminate(), 0)

    def test_a_cleaning_with_an_ink_low_is_asked_about_and_ignore_status_asks_nothing(self):
        with Server(env={"VORL_VIRTUAL_LEVELS": "cyan=4"}) as server:
            client = Client(server)
            client.log_in()
            self.assertEqual(client.post("/start", command="2")[0], 303)
            self.click(client, "1")  # Start
            self.assertIn("A cleaning uses ink; Cyan is at 4%.", settled(client, "Send anyway?"))
            self.assertFalse(server.capture())
            self.assertEqual(server.terminate(), 0)
        with Server("--ignore-status", env={"VORL_VIRTUAL_STATE": "media-empty-error"}) as server:
            client = Client(server)
            client.log_in()
            self.assertEqual(client.post("/start", command="1")[0], 303)
            self.click(client, "1")
            page = settled(client, "Compare the printed pattern")
            self.assertNotIn("Send anyway?", page)
            self.click(client, "1")
            self.assertIn("The printer is out of paper. Sent anyway.", settled(client, "Finished."))
            self.assertTrue(server.capture())
            self.assertEqual(server.terminate(), 0)


if __name__ == "__main__":
    cleanup_on_termination()
    unittest.main(verbosity=2)
