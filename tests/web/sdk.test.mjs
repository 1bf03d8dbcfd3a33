// The SDK against the real scanhost on the virtual scanner.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  BusyError,
  COMMANDS,
  CommandError,
  CommandTimeoutError,
  ConnectionError,
  HandshakeRefusedError,
  ScanhostClient,
  commandMethodName,
  connect,
  dataUrlToBlob,
} from '../../web/sdk/scanhost.js';
import { DEVICE, ROOT, ScanHost, WebSocket, freePort } from './scanhost_process.mjs';

const options = (host, extra = {}) => ({ url: host.url, WebSocket, retries: 0, reconnect: false, ...extra });

async function openDevice(client) {
  const arrived = client.once('deviceArrive');
  await client.initDevice();
  assert.equal((await arrived).deviceName, DEVICE.name);
  await client.openDevice({ device_name: DEVICE.name });
}

describe('one service', { timeout: 120000 }, () => {
  let host;
  let client;
  before(async () => {
    host = await new ScanHost({ devices: [{ ...DEVICE, paper: 5 }] }).start();
    client = await connect(options(host));
  });
  after(async () => {
    client.close();
    await host.dispose();
  });

  test('every command of the service has a method, and nothing else', () => {
    const table = fs.readFileSync(path.join(ROOT, 'service/v2/CommandTable.cpp'), 'utf8');
    const names = [...table.matchAll(/^\s*\{"([a-z0-9_]+)", Handle/gm)].map((m) => m[1]);
    assert.deepEqual([...COMMANDS].sort(), names.sort());
    for (const func of COMMANDS) assert.equal(typeof client[commandMethodName(func)], 'function', func);
  });

  test('settings carry type, constraint, value and English aliases, and are set by alias', async () => {
    await openDevice(client);
    const settings = await client.getSettings();
    const byName = Object.fromEntries(settings.map((s) => [s.name, s]));
    const { group, title, type, constraint } = byName.resolution;
    assert.deepEqual({ group, title, type, constraint }, {
      group: '基本设置',
      title: '分辨率',
      type: 'int',
      constraint: { kind: 'range', min: 100, max: 600 },
    });
    assert.equal(byName.colorMode.constraint.kind, 'list');
    assert.equal(byName.colorMode.valueAlias, 'color');
    assert.equal(byName.sides.valueAlias, 'duplex');

    await client.setSettings({ resolution: 150, colorMode: 'gray', 扫描页面: '双面' });
    const after = Object.fromEntries((await client.getSettings()).map((s) => [s.name, s]));
    assert.equal(after.resolution.value, 150);
    assert.equal(after.colorMode.value, '256级灰度');
  });

  test('a scan of 10 pages through the async iterator, with events beside it', async () => {
    const seen = [];
    const offs = ['scanBegin', 'scanInfo', 'scanImage', 'scanEnd'].map((type) => client.on(type, () => seen.push(type)));
    const scan = await client.scan();
    const pages = [];
    for await (const page of scan) pages.push(page);
    offs.forEach((off) => off());

    assert.deepEqual(pages.map((p) => p.number), [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    assert.deepEqual(pages.map((p) => p.side), Array(5).fill(['front', 'back']).flat());
    for (const page of pages) {
      assert.equal(page.resolution, 150);
      assert.ok(page.width > 1000 && page.height > 1500, `${page.width}x${page.height}`);
      assert.equal(page.path, null);
      const blob = dataUrlToBlob(page.dataUrl);
      assert.equal(blob.type, 'image/jpeg');
      const head = new Uint8Array(await blob.slice(0, 2).arrayBuffer());
      assert.deepEqual([...head], [0xff, 0xd8]);
    }
    assert.equal(scan.failed, false);
    assert.deepEqual(seen[0], 'scanBegin');
    assert.deepEqual(seen.at(-1), 'scanEnd');
    assert.equal(seen.filter((t) => t === 'scanImage').length, 10);
  });

  test('failures carry the machine-readable reason', async () => {
    await assert.rejects(client.openDevice(), (e) => e instanceof CommandError && e.reason === 'busy');
    await assert.rejects(
      client.setGlobalConfig({ image_format: 'gif' }),
      (e) => e instanceof CommandError && e.reason === 'bad_parameter' && e.errInfo === '参数错误',
    );
    await client.closeDevice();
    await assert.rejects(client.startScan(), (e) => e instanceof CommandError && e.reason === 'no_device' && e.ret === -1);
  });

  test('every command method gets its answer', async () => {
    // Mostly refusals (no device, no images, no input); what counts is that
    // each is answered and correlated to its own call.
    for (const func of COMMANDS) {
      const reply = await client[commandMethodName(func)]({}, { timeoutMs: 20000 }).then(
        (result) => ({ ok: result }),
        (error) => error,
      );
      assert.ok(!(reply instanceof CommandTimeoutError) && !(reply instanceof ConnectionError), `${func}: ${reply}`);
      if (reply instanceof CommandError) assert.equal(reply.func, func);
    }
    assert.equal((await client.getCurrBatchId()).batch_id.length > 0, true);
  });

  test('an unanswered command times out with a typed error, and the connection goes on', async () => {
    const started = Date.now();
    await assert.rejects(
      client.call('no_such_command', {}, { timeoutMs: 300 }),
      (e) => e instanceof CommandTimeoutError && e.func === 'no_such_command',
    );
    assert.ok(Date.now() - started < 2000);
    assert.ok(Array.isArray((await client.getBatchIdList()).batch_id_list));
  });

  test('a second client is told that the service is busy', async () => {
    const second = new ScanhostClient(options(host, { retries: 1, retryDelayMs: 50 }));
    await assert.rejects(second.connect(), (e) => e instanceof BusyError);
    assert.equal(second.connected, false);
    assert.ok(client.connected);
  });
});

test('a page from a refused origin is told so; a service that is not there is not reachable', { timeout: 60000 }, async () => {
  const host = await new ScanHost().start();
  try {
    class FromElsewhere extends WebSocket {
      constructor(url) {
        super(url, { origin: 'https://elsewhere.example' });
      }
    }
    const refused = new ScanhostClient(options(host, { WebSocket: FromElsewhere, retries: 3 }));
    await assert.rejects(refused.connect(), (e) => e instanceof HandshakeRefusedError);
    // The service is fine for others.
    (await connect(options(host))).close();
  } finally {
    await host.dispose();
  }
  const nobody = new ScanhostClient({ url: `ws://127.0.0.1:${await freePort()}/`, WebSocket, retries: 1, retryDelayMs: 10 });
  await assert.rejects(nobody.connect(), (e) => e instanceof ConnectionError);
});

test('the client reconnects after the service restarts', { timeout: 60000 }, async () => {
  const host = await new ScanHost().start();
  const client = await connect(options(host, { reconnect: true, retryDelayMs: 100, maxRetryDelayMs: 300 }));
  try {
    const events = [];
    for (const type of ['close', 'reconnecting', 'reconnect']) client.on(type, () => events.push(type));
    const reconnected = client.once('reconnect');
    const pending = client.call('no_such_command', {}, { timeoutMs: 10000 }).catch((e) => e);
    await host.stop();
    assert.ok((await pending) instanceof ConnectionError);
    await host.start();
    await reconnected;
    assert.deepEqual([events[0], events[1], events.at(-1)], ['close', 'reconnecting', 'reconnect']);
    assert.ok(client.connected);
    await client.initDevice();
  } finally {
    client.close();
    await host.dispose();
  }
});
