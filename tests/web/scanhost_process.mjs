// The real scanhost for the SDK's tests: its own configuration, documents and
// temporary folders, a free port and the virtual scanner, like the black-box
// fixtures in tests/e2e/conftest.py.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const BUILD = process.env.SCANHOST_BUILD_DIR || path.join(ROOT, 'build');

// node has no WebSocket of its own before version 22: the tests use the `ws`
// package pinned in the browser tests' lockfile (scripts/browser-deps.sh).
export const WebSocket = createRequire(path.join(ROOT, 'tests/browser/package.json'))('ws');

export const DEVICE = {
  name: 'JZ DS-520 USB',
  vendor: 'JZ Imaging',
  model: 'DS-520',
  type: 'sheetfed scanner',
  speed: 0,
  paper: 50,
};

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export class ScanHost {
  constructor({ devices = [DEVICE], config = '', port } = {}) {
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'scanhost-sdk-'));
    this.devices = devices;
    this.config = config;
    this.port = port;
    this.proc = null;
  }

  get url() {
    return `ws://127.0.0.1:${this.port}/`;
  }

  log() {
    try {
      return fs.readFileSync(path.join(this.root, 'config', 'scanhost.log'), 'utf8');
    } catch {
      return '';
    }
  }

  async start() {
    this.port = this.port || (await freePort());
    for (const sub of ['config', 'documents', 'tmp']) fs.mkdirSync(path.join(this.root, sub), { recursive: true });
    fs.writeFileSync(path.join(this.root, 'config', 'config2.ini'), `[connect]\nport=${this.port}\n`);
    if (this.config) fs.writeFileSync(path.join(this.root, 'config', 'config.ini'), this.config);
    fs.writeFileSync(path.join(this.root, 'devices.json'), JSON.stringify({ devices: this.devices }));
    const logStart = this.log().length;
    this.proc = spawn(path.join(BUILD, 'service', 'scanhost'), [], {
      cwd: this.root,
      stdio: 'ignore',
      env: {
        ...process.env,
        SCANHOST_CONFIG_DIR: path.join(this.root, 'config'),
        SCANHOST_DOCUMENTS_DIR: path.join(this.root, 'documents'),
        TMPDIR: path.join(this.root, 'tmp'),
        SCANHOST_VSCANNER_DEVICES: path.join(this.root, 'devices.json'),
      },
    });
    this.exited = new Promise((resolve) => this.proc.on('exit', (code, signal) => resolve({ code, signal })));
    const want = `open webserver success, port=${this.port}`;
    const deadline = Date.now() + 20000;
    while (!this.log().slice(logStart).includes(want)) {
      if (this.proc.exitCode !== null) throw new Error(`scanhost exited:\n${this.log()}`);
      if (Date.now() > deadline) throw new Error(`scanhost did not listen:\n${this.log()}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    return this;
  }

  // Stops the process; its exit status must be 0 (a crash fails the test).
  async stop() {
    if (!this.proc || this.proc.exitCode !== null) return;
    this.proc.kill('SIGTERM');
    const { code, signal } = await this.exited;
    this.proc = null;
    if (code !== 0) throw new Error(`scanhost exited with ${code ?? signal}`);
  }

  async dispose() {
    await this.stop();
    fs.rmSync(this.root, { recursive: true, force: true });
  }
}
