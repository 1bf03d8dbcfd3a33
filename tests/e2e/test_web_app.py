"""The web app served by scanhost, in headless chromium."""
import base64
import re
import subprocess

import pytest

from conftest import BUILD, DEFAULT_DEVICE, run_in_browser

pytestmark = pytest.mark.browser


def test_the_app_scans_reorders_and_exports(scanhost_factory, tmp_path):
    # The app scans two sheets on both sides: four pages per scan, slow enough
    # that the second scan is still running when its page is left.
    host = scanhost_factory(devices=[dict(DEFAULT_DEVICE, speed=120, paper=50)])
    # Kept in the build folder for a person to look at.
    screenshot = BUILD / "test-artifacts" / "web_app.png"
    screenshot.parent.mkdir(parents=True, exist_ok=True)
    result = run_in_browser("app_scan.js", host.port, screenshot, timeout=240)

    assert result["url"].endswith("/app/")
    assert result["devices"] == [DEFAULT_DEVICE["name"]] == result["deviceOptions"]
    assert (result["settings"]["resolution"], result["settings"]["colorMode"]) == (150, "256级灰度")
    assert result["scannedPages"] == 4 and result["thumbnails"] == 4
    assert result["order"] == ["p2", "p1", "p3", "p4"]
    assert not result["errors"], result["errors"]

    export = result["export"]
    assert export["name"].endswith(".pdf")
    pdf = tmp_path / "export.pdf"
    pdf.write_bytes(base64.b64decode(export["dataUrl"].split(",", 1)[1]))
    info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True, check=True).stdout
    assert re.search(r"^Pages:\s+4$", info, re.M), info
    assert screenshot.stat().st_size > 10000

    # 4 pages; the first split in two, then merged back with its other half
    # (one tall page), one deleted; exports of a selection and of all.
    counts = {name: step["count"] for name, step in result["tools"].items()}
    assert counts == {"rotate": 4, "deskew": 4, "direction": 4, "split": 5, "merge": 4,
                      "delete": 3, "tiff": 3, "zip": 3}, result["tools"]
    assert result["tools"]["tiff"]["export"].endswith(".tif")
    assert result["tools"]["zip"]["export"].endswith(".zip")
    width, height = result["firstImageSize"]
    assert height > 1.8 * width  # the merged halves of the turned page, one above the other

    second = result["secondPage"]
    assert not second["errors"] and result["secondsToScan"] < 20, result
    assert (second["scanButton"], second["resolutionLabel"]) == ("扫描", "分辨率")


def test_a_page_from_a_refused_origin_is_told_so(scanhost_factory):
    # The app's own origin (the service's address) is not on the list.
    host = scanhost_factory(config={"connect": {"allowedOrigins": "https://app.example.com"}})
    result = run_in_browser("app_refused.js", f"http://127.0.0.1:{host.port}/app/")
    assert result == {"status": "refused", "text": "The scanning service does not accept this page."}
    assert "refused WebSocket handshake" in host.log()
