"""A web page in headless chromium reads the legacy REST endpoints with fetch:
from an allowed origin it reads the answer, from a refused one the service
answers 403 and the page reads nothing."""
import pytest

from conftest import DEFAULT_DEVICE, run_in_browser

pytestmark = pytest.mark.browser


def test_fetch_from_allowed_and_refused_origins(legacy_factory, web_pages):
    allowed = web_pages                                  # http://127.0.0.1:<port>
    refused = web_pages.replace("127.0.0.1", "localhost")
    host = legacy_factory(connect={"allowedOrigins": allowed})
    result = run_in_browser("rest_fetch.js", host.rest_port, allowed, refused)
    ok, bad = result["results"]
    assert ok["read"] and ok["status"] == 200, ok
    assert ok["body"] == {"code": 200, "msg": None, "data": [DEFAULT_DEVICE["name"]]}
    # The browser hides a refused answer from the page (and from the driver).
    assert not bad["read"], bad
    assert f'refused REST request from 127.0.0.1' in host.log()
    assert f'origin "{refused}"' in host.log()
