"""Real browser behaviour against the connection layer (headless chromium)."""
import pytest

from conftest import DEFAULT_DEVICE, run_in_browser

pytestmark = pytest.mark.browser


def test_page_left_mid_scan_does_not_lock_out_the_next_page(scanhost_factory, web_pages):
    # A feeder slow enough that the first page's scan is still running when
    # the page is left, and paper enough for both pages.
    host = scanhost_factory(devices=[dict(DEFAULT_DEVICE, speed=240, paper=400)])
    result = run_in_browser("bfcache_scan.js", web_pages, host.port)
    assert result["connected"] and not result["errors"], result
    assert result["secondsToScan"] < 15, result
