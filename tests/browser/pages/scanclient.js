// A minimal scanning page: connects to scanhost (port from ?port=), opens the
// first device and scans with pages sent as Base64. Connections that the
// service refuses (another client is connected) are retried. State for the
// test is kept in window.scan.
'use strict';

window.scan = { connected: false, pages: 0, ended: false, closes: [], errors: [] };

function scanhostUrl() {
  const port = new URLSearchParams(location.search).get('port');
  return `ws://127.0.0.1:${port}/`;
}

function connectAndScan() {
  const ws = new WebSocket(scanhostUrl());
  const steps = [
    { func: 'init_device' },
    { func: 'open_device' },
    { func: 'start_scan', get_base64: true, local_save: false },
  ];
  let step = 0;
  const next = () => ws.send(JSON.stringify(steps[step++]));
  ws.onopen = () => next();
  ws.onmessage = (event) => {
    const msg = JSON.parse(event.data);
    if ('ret' in msg) {
      if (msg.ret !== 0) window.scan.errors.push(msg);
      else if (step < steps.length) next();
      if (msg.func === 'init_device' && msg.ret === 0) window.scan.connected = true;
    } else if (msg.func === 'scan_image') {
      window.scan.pages += 1;
    } else if (msg.func === 'scan_end') {
      window.scan.ended = true;
    }
  };
  ws.onclose = (event) => {
    window.scan.closes.push({ code: event.code, reason: event.reason, clean: event.wasClean });
    if (event.code === 1013) setTimeout(connectAndScan, 200);
  };
  window.scanSocket = ws;
}

// persisted: the page came back from the back/forward cache, socket and all.
window.addEventListener('pageshow', (event) => { window.scan.restored = event.persisted; });

connectAndScan();
