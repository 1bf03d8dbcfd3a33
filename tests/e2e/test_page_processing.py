"""Page processing through the service: the blank-page check on scanned
pages, and scanned pages saved as searchable PDFs (text recognition)."""
import subprocess
from pathlib import Path

import pytest

from conftest import sanitizer_build
from test_scanning import collect_scan, open_scanner


def test_blank_check_marks_only_blank_pages(scanhost_factory):
    # Simplex: sheet k is side 2k-1, so the second sheet comes out blank.
    host = scanhost_factory(devices=[{"name": "Blank Feeder", "paper": 3,
                                      "source": {"kind": "generated", "blank": [3]}}])
    with host.ws() as ws:
        open_scanner(ws)
        assert ws.command("start_scan", blank_check=True)["ret"] == 0
        images = [e for e in collect_scan(ws) if e["func"] == "scan_image"]
    assert [e["is_blank"] for e in images] == [False, True, False]


@pytest.mark.skipif(sanitizer_build(), reason="text recognition runs in the normal build only")
def test_ocr_pdf_scan_is_searchable(scanhost):
    with scanhost.ws() as ws:
        assert ws.command("set_global_config", image_format="ocr-pdf")["ret"] == 0
        open_scanner(ws, 分辨率=200)
        scanhost.scanner().paper("JZ DS-520 USB", 1)
        assert ws.command("start_scan")["ret"] == 0
        images = [e for e in collect_scan(ws, timeout=120) if e["func"] == "scan_image"]
    assert len(images) == 1
    path = Path(images[0]["image_path"])
    assert path.suffix == ".pdf" and path.read_bytes()[:5] == b"%PDF-"
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", str(path), "-"],
                          capture_output=True, text=True, check=True).stdout
    squeezed = "".join(text.split())
    # The A6 sheet shows part of the generated document.
    for word in ["keeps", "every", "page", "batch"]:
        assert word in text, text
    assert "批次中" in squeezed, text
