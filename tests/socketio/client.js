// A real socket.io client (engine.io protocol 3, WebSocket transport only)
// driven by the black-box tests over stdin and stdout: every event it
// receives is printed as one JSON line ({"event": name, "data": ...}); every
// JSON line read is emitted ({"emit": name, "args": [...]}) or, for
// {"close": true}, ends the connection and the program.
'use strict';

const readline = require('readline');
const io = require('socket.io-client');

const socket = io(process.argv[2], {
  transports: ['websocket'],
  reconnection: false,
  forceNew: true,
});
const print = (event, data) => process.stdout.write(JSON.stringify({ event, data }) + '\n');

socket.on('connect', () => print('connect', socket.io.engine.id));
socket.on('connect_error', (err) => print('connect_error', String(err)));
socket.on('disconnect', (reason) => print('disconnect', reason));
for (const name of ['success', 'error', 'event', 'result', 'image']) {
  socket.on(name, (data) => print(name, data));
}

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const command = JSON.parse(line);
  if (command.close) {
    socket.close();
    process.exit(0);
  }
  socket.emit(command.emit, ...(command.args || []));
});
