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
  const send = (command) => ws.send(JSON.stringify(command));
  ws.onopen = () => send({ func: 'init_device' });
  ws.onmessage = (event) => {
    const msg = JSON.parse(event.data);
    if ('ret' in msg && msg.ret !== 0) {
      window.scan.errors.push(msg);
      return;
    }
    switch (msg.func) {
      case 'init_device':
        window.scan.connected = true;
        break;
      case 'device_arrive':
        send({ func: 'open_device', device_name: msg.device_name });
        break;
      case 'open_device':
        send({ func: 'start_scan', get_base64: true, local_save: false });
        break;
      case 'scan_image':
        window.scan.pages += 1;
        break;
      case 'scan_end':
        window.scan.ended = true;
        break;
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
