// Client for the scanhost WebSocket service: connection with retry and
// reconnection, one promise per command with iden correlation and a time-out,
// typed events, scans as async iterators of pages, device settings as objects
// with stable English aliases, and helpers for the data URLs pages arrive in.
//
// Plain ES module without dependencies: usable from <script type="module">,
// from a bundler, or from node (pass a WebSocket implementation as
// options.WebSocket where the runtime has none).

export const DEFAULT_URL = 'ws://127.0.0.1:38999/';

// Every command of the service, in the order of its command table.
export const COMMANDS = Object.freeze([
  'set_global_config', 'get_global_config', 'load_local_image', 'save_local_image',
  'delete_local_file', 'clear_global_file_save_path', 'init_device', 'deinit_device',
  'get_device_name_list', 'open_device', 'close_device', 'set_device_param', 'get_device_param',
  'reset_device_param', 'get_curr_device_name', 'start_scan', 'stop_scan', 'get_batch_id_list',
  'open_batch', 'delete_batch', 'new_batch', 'get_curr_batch_id', 'modify_batch_id',
  'get_image_thumbnail_list', 'get_image_count', 'load_image', 'save_image',
  'insert_local_image', 'insert_image', 'modify_image_tag', 'delete_image', 'clear_image_list',
  'modify_image', 'modify_image_by_local', 'move_image', 'exchange_image', 'image_book_sort',
  'bind_folder', 'stop_bind_folder', 'upload_image', 'upload_local_file', 'upload_image_base64',
  'merge_image', 'merge_local_image', 'merge_base64_image', 'make_multi_image',
  'local_make_multi_image', 'base64_make_multi_image', 'make_zip_file', 'local_make_zip_file',
  'base64_make_zip_file', 'split_image', 'split_local_image', 'split_base64_image',
  'image_deskew', 'local_image_deskew', 'base64_image_deskew', 'image_add_watermark',
  'local_image_add_watermark', 'base64_image_add_watermark', 'image_decontamination',
  'local_image_decontamination', 'base64_image_decontamination', 'image_direction_correct',
  'local_image_direction_correct', 'base64_image_direction_correct', 'image_clip',
  'local_image_clip', 'base64_image_clip', 'set_client_options',
]);

// Wire event name -> SDK event name.
export const EVENTS = Object.freeze({
  device_arrive: 'deviceArrive',
  device_remove: 'deviceRemove',
  scan_begin: 'scanBegin',
  scan_info: 'scanInfo',
  scan_image: 'scanImage',
  scan_end: 'scanEnd',
});

// Stable English names for the setting titles devices give, and for their
// well-known values. Titles without an alias are used as they are.
export const SETTING_ALIASES = Object.freeze({
  颜色模式: 'colorMode',
  分辨率: 'resolution',
  纸张尺寸: 'paperSize',
  扫描页面: 'sides',
  自定义扫描区域: 'customArea',
  '扫描区域左侧（mm）': 'areaLeft',
  '扫描区域右侧（mm）': 'areaRight',
  '扫描区域上侧（mm）': 'areaTop',
  '扫描区域下侧（mm）': 'areaBottom',
  跳过空白页灵敏度: 'blankPageSensitivity',
  启用色调曲线: 'toneCurve',
  亮度值: 'brightness',
  对比度: 'contrast',
  伽马值: 'gamma',
  图像拆分: 'splitImage',
  自动纠偏: 'autoDeskew',
  黑白图像噪点优化: 'despeckle',
  噪点优化尺寸: 'despeckleSize',
  黑白图像阈值: 'blackWhiteThreshold',
  扫描张数: 'sheetMode',
  扫描数量: 'sheetCount',
  文稿方向: 'orientation',
  '背面旋转180°': 'rotateBack180',
  超声波检测: 'doubleFeedDetection',
});

export const VALUE_ALIASES = Object.freeze({
  colorMode: { '24位彩色': 'color', '256级灰度': 'gray', 黑白: 'blackWhite', 颜色自动识别: 'auto' },
  sides: {
    单面: 'simplex',
    双面: 'duplex',
    '跳过空白页（通用）': 'duplexSkipBlank',
    '跳过空白页（发票纸）': 'duplexSkipBlankInvoice',
    对折: 'folded',
  },
  paperSize: { 匹配原始尺寸: 'auto', 最大扫描尺寸: 'max', 最大扫描尺寸自动裁切: 'maxCrop' },
  sheetMode: { 连续扫描: 'all', 扫描指定张数: 'count' },
  orientation: { '0°': '0', '90°': '90', '180°': '180', '-90°': '-90', 自动文本方向识别: 'auto' },
});

// ---- errors

export class ScanhostError extends Error {
  constructor(message, details = {}) {
    super(message);
    this.name = new.target.name;
    Object.assign(this, details);
  }
}

// The service answered a command with ret other than 0. reason is the
// machine-readable reason ('not_initialised', 'no_device', 'busy', 'scanning',
// 'bad_parameter' with param, 'file_error', 'failed').
export class CommandError extends ScanhostError {}
// The command was not answered in time.
export class CommandTimeoutError extends ScanhostError {}
// Another client holds the service.
export class BusyError extends ScanhostError {}
// The service refused the handshake: this page's origin (or host name) is not allowed.
export class HandshakeRefusedError extends ScanhostError {}
// The service could not be reached, or the connection ended.
export class ConnectionError extends ScanhostError {}

// ---- helpers

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function commandMethodName(func) {
  return func.replace(/_([a-z0-9])/g, (_, c) => c.toUpperCase());
}

function httpUrlOf(wsUrl) {
  return wsUrl.replace(/^ws(s?):/i, 'http$1:');
}

// The bytes of a data URL ("data:image/jpeg;base64,...") as a Blob.
export function dataUrlToBlob(dataUrl) {
  const comma = dataUrl.indexOf(',');
  if (!dataUrl.startsWith('data:') || comma < 0) throw new TypeError('not a data URL');
  const head = dataUrl.slice(5, comma);
  const type = head.split(';')[0] || 'application/octet-stream';
  const body = dataUrl.slice(comma + 1);
  let bytes;
  if (head.endsWith(';base64')) {
    const binary = atob(body);
    bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  } else {
    bytes = new TextEncoder().encode(decodeURIComponent(body));
  }
  return new Blob([bytes], { type });
}

// An object URL for a data URL; release it with URL.revokeObjectURL.
export function dataUrlToObjectUrl(dataUrl) {
  return URL.createObjectURL(dataUrlToBlob(dataUrl));
}

// Offers a data URL or Blob as a download under fileName (browsers only).
export function download(data, fileName) {
  const blob = typeof data === 'string' ? dataUrlToBlob(data) : data;
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = fileName;
  a.rel = 'noopener';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// A JPEG data URL of the image scaled to fit maxSize × maxSize (browsers only).
export async function thumbnail(data, maxSize = 240) {
  const blob = typeof data === 'string' ? dataUrlToBlob(data) : data;
  const bitmap = await createImageBitmap(blob);
  const scale = Math.min(1, maxSize / Math.max(bitmap.width, bitmap.height));
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(bitmap.width * scale));
  canvas.height = Math.max(1, Math.round(bitmap.height * scale));
  canvas.getContext('2d').drawImage(bitmap, 0, 0, canvas.width, canvas.height);
  bitmap.close();
  return canvas.toDataURL('image/jpeg', 0.8);
}

// ---- device settings

// One device setting: its group, the device's title, the English alias, type,
// constraint and value. Values of settings with value aliases are shown both
// ways: value (the device's text) and valueAlias.
export class DeviceSetting {
  constructor(group, param) {
    this.group = group;
    this.title = param.name;
    this.alias = SETTING_ALIASES[param.name] || null;
    this.type = param.value_type;
    this.value = param.value;
    if (param.range_type === 'list') {
      this.constraint = { kind: 'list', values: param.value_list || [] };
    } else if (param.range_type === 'min_max') {
      this.constraint = { kind: 'range', min: param.value_min, max: param.value_max };
    } else {
      this.constraint = null;
    }
  }

  get name() {
    return this.alias || this.title;
  }

  get valueAlias() {
    return this.aliasOf(this.value);
  }

  // The English alias of one of this setting's values, or null.
  aliasOf(value) {
    return aliasOfValue(this.alias, value);
  }
}

function aliasOfValue(alias, value) {
  const table = VALUE_ALIASES[alias];
  return (table && table[value]) || null;
}

function valueOfAlias(alias, value) {
  const table = VALUE_ALIASES[alias];
  if (!table) return value;
  for (const [device, english] of Object.entries(table)) if (english === value) return device;
  return value;
}

function titleOf(name) {
  for (const [title, alias] of Object.entries(SETTING_ALIASES)) if (alias === name) return title;
  return name;
}

// ---- a scan in progress

// The pages of one scan as they come: iterate with for await; the loop ends
// with the scan. infos holds every scan_info; failed is true when the scan
// ended with an error (the pages until then were still delivered).
export class ScanSession {
  constructor(client, iden) {
    this.client = client;
    this.iden = iden;
    this.pages = [];
    this.infos = [];
    this.failed = false;
    this.ended = false;
    this._queue = [];
    this._waiters = [];
    this._error = null;
    this.done = new Promise((resolve, reject) => {
      this._resolveDone = resolve;
      this._rejectDone = reject;
    });
    this.done.catch(() => {});
  }

  _push(page) {
    this.pages.push(page);
    const waiter = this._waiters.shift();
    if (waiter) waiter.resolve({ value: page, done: false });
    else this._queue.push(page);
  }

  _end(error) {
    if (this.ended) return;
    this.ended = true;
    this._error = error || null;
    for (const waiter of this._waiters.splice(0)) {
      if (error) waiter.reject(error);
      else waiter.resolve({ value: undefined, done: true });
    }
    if (error) this._rejectDone(error);
    else this._resolveDone(this.pages);
  }

  // Asks the service to stop the scan; the pages so far stay.
  async stop() {
    if (this.ended) return;
    await this.client.stopScan();
    this._end(null);
  }

  [Symbol.asyncIterator]() {
    return {
      next: () => {
        if (this._queue.length) return Promise.resolve({ value: this._queue.shift(), done: false });
        if (this.ended) {
          return this._error ? Promise.reject(this._error) : Promise.resolve({ value: undefined, done: true });
        }
        return new Promise((resolve, reject) => this._waiters.push({ resolve, reject }));
      },
      return: () => Promise.resolve({ value: undefined, done: true }),
    };
  }
}

function pageOf(message, number) {
  return {
    number: message.page ?? number,
    side: message.side ?? null,
    width: message.width ?? null,
    height: message.height ?? null,
    resolution: message.resolution ?? null,
    path: message.image_path ?? null,
    dataUrl: message.image_base64 ?? null,
    blank: message.is_blank ?? null,
    raw: message,
  };
}

// ---- the client

export class ScanhostClient {
  // options: url, timeoutMs (per command, default 60000), connectTimeoutMs
  // (10000), retries (connection attempts after the first, 4), retryDelayMs
  // (250, doubled each time up to maxRetryDelayMs 4000), reconnect (true:
  // after a lost connection, connect again), closeOnPageHide (true), WebSocket
  // (the implementation; the runtime's by default), clientOptions (what
  // set_client_options switches on; both additions by default).
  constructor(options = {}) {
    this.url = options.url || DEFAULT_URL;
    this.timeoutMs = options.timeoutMs ?? 60000;
    this.connectTimeoutMs = options.connectTimeoutMs ?? 10000;
    this.retries = options.retries ?? 4;
    this.retryDelayMs = options.retryDelayMs ?? 250;
    this.maxRetryDelayMs = options.maxRetryDelayMs ?? 4000;
    this.reconnect = options.reconnect ?? true;
    this.clientOptions = options.clientOptions ?? { error_reason: true, page_details: true };
    this.WebSocket = options.WebSocket || globalThis.WebSocket;
    if (!this.WebSocket) throw new ScanhostError('no WebSocket implementation: pass options.WebSocket');
    this._listeners = new Map();
    this._pending = new Map();
    this._nextIden = 1;
    this._socket = null;
    this._wanted = false; // connected on purpose: a lost connection is re-made
    this._reconnecting = null;
    this._scans = new Map();
    if ((options.closeOnPageHide ?? true) && typeof window !== 'undefined' && window.addEventListener) {
      // A page in the back/forward cache must not hold the one client slot.
      window.addEventListener('pagehide', () => this._pageHidden());
      window.addEventListener('pageshow', (event) => {
        if (event.persisted && this._hiddenWhileWanted) {
          this._hiddenWhileWanted = false;
          this.connect().catch((error) => this._emit('error', error));
        }
      });
    }
  }

  get connected() {
    return this._socket !== null && this._socket.readyState === 1 && this._ready === true;
  }

  // ---- events

  // Adds a listener; returns a function that removes it. Types: the values of
  // EVENTS, and 'open', 'close', 'reconnecting', 'reconnect', 'error'.
  on(type, listener) {
    if (!this._listeners.has(type)) this._listeners.set(type, new Set());
    this._listeners.get(type).add(listener);
    return () => this.off(type, listener);
  }

  off(type, listener) {
    const set = this._listeners.get(type);
    if (set) set.delete(listener);
  }

  once(type) {
    return new Promise((resolve) => {
      const off = this.on(type, (detail) => {
        off();
        resolve(detail);
      });
    });
  }

  _emit(type, detail) {
    const set = this._listeners.get(type);
    if (!set) return;
    for (const listener of [...set]) {
      try {
        listener(detail);
      } catch (error) {
        if (type !== 'error') this._emit('error', error);
      }
    }
  }

  // ---- connection

  // Connects, retrying with backoff. Rejects with HandshakeRefusedError at
  // once, with BusyError when another client still holds the service after
  // the last attempt, with ConnectionError when the service cannot be reached.
  async connect() {
    this._wanted = true;
    if (this.connected) return this;
    let lastError;
    for (let attempt = 0; attempt <= this.retries; attempt += 1) {
      if (attempt > 0) await sleep(this._delay(attempt));
      if (!this._wanted) throw new ConnectionError('closed while connecting');
      try {
        await this._open();
        return this;
      } catch (error) {
        // A refusal is final when it is seen twice: once could be a service
        // that came up between the attempt and the probe that judged it.
        if (error instanceof HandshakeRefusedError && lastError instanceof HandshakeRefusedError) {
          lastError = error;
          break;
        }
        lastError = error;
      }
    }
    this._wanted = false;
    throw lastError;
  }

  // Closes the connection; no reconnection follows.
  close() {
    this._wanted = false;
    this._hiddenWhileWanted = false;
    if (this._socket) this._socket.close(1000, 'client closed');
  }

  _delay(attempt) {
    return Math.min(this.maxRetryDelayMs, this.retryDelayMs * 2 ** (attempt - 1));
  }

  _pageHidden() {
    if (!this._socket) return;
    this._hiddenWhileWanted = this._wanted;
    this._wanted = false;
    this._socket.close(1000, 'page hidden');
  }

  _open() {
    return new Promise((resolve, reject) => {
      let socket;
      try {
        socket = new this.WebSocket(this.url);
      } catch (error) {
        reject(new ConnectionError(`cannot connect to ${this.url}: ${error.message}`));
        return;
      }
      this._socket = socket;
      this._ready = false;
      let opened = false;
      let settled = false;
      let socketError = '';
      const settle = (error) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        if (error) reject(error);
        else resolve();
      };
      const timer = setTimeout(() => {
        settle(new ConnectionError(`no connection to ${this.url} within ${this.connectTimeoutMs} ms`));
        socket.close();
      }, this.connectTimeoutMs);

      socket.onopen = async () => {
        opened = true;
        try {
          // The first answer also shows that this connection is the client: a
          // second client gets Close 1013 instead.
          this.serverOptions = await this.call('set_client_options', this.clientOptions, {
            timeoutMs: this.connectTimeoutMs,
          });
        } catch (error) {
          if (!(error instanceof CommandTimeoutError)) {
            settle(error);
            return;
          }
          this.serverOptions = null; // a service without the additions
        }
        this._ready = true;
        settle(null);
        this._emit('open', { url: this.url });
      };
      socket.onmessage = (event) => this._onMessage(event.data);
      socket.onerror = (event) => {
        socketError = (event && (event.message || (event.error && event.error.message))) || '';
      };
      socket.onclose = async (event) => {
        const error = await this._closeError(event, opened, socketError);
        if (this._socket === socket) this._socket = null;
        const wasReady = this._ready;
        this._ready = false;
        for (const pending of this._pending.values()) {
          clearTimeout(pending.timer);
          pending.reject(error);
        }
        this._pending.clear();
        this._endScans(error);
        settle(error);
        if (wasReady) {
          this._emit('close', { code: event.code, reason: event.reason, error });
          if (this._wanted && this.reconnect) this._reconnectLoop();
        }
      };
    });
  }

  async _closeError(event, opened, socketError) {
    if (event.code === 1013) {
      return new BusyError('another client is connected to the scanning service', {
        code: event.code,
      });
    }
    if (opened) {
      return new ConnectionError(`connection closed (${event.code}${event.reason ? ` ${event.reason}` : ''})`, {
        code: event.code,
        reason: event.reason,
      });
    }
    // Browsers hide why a handshake failed; a plain request tells a service
    // that answered (and so refused) from one that is not there.
    if (/\b403\b/.test(socketError) || (await this._serviceAnswers())) {
      return new HandshakeRefusedError(
        `the scanning service at ${this.url} refused the connection from this page (origin not allowed)`,
      );
    }
    return new ConnectionError(`cannot connect to ${this.url}`, { code: event.code });
  }

  async _serviceAnswers() {
    if (typeof fetch !== 'function') return false;
    try {
      const signal = typeof AbortSignal.timeout === 'function' ? AbortSignal.timeout(3000) : undefined;
      await fetch(httpUrlOf(this.url), { mode: 'no-cors', cache: 'no-store', signal });
      return true;
    } catch {
      return false;
    }
  }

  async _reconnectLoop() {
    if (this._reconnecting) return;
    this._reconnecting = (async () => {
      for (let attempt = 1; this._wanted; attempt += 1) {
        const delayMs = this._delay(Math.min(attempt, 16));
        this._emit('reconnecting', { attempt, delayMs });
        await sleep(delayMs);
        if (!this._wanted) break;
        try {
          await this._open();
          this._emit('reconnect', { attempt });
          break;
        } catch (error) {
          // The origin was allowed before: a refusal now is a restart in
          // progress or a changed setting, so it is reported and retried.
          if (error instanceof HandshakeRefusedError) this._emit('error', error);
        }
      }
      this._reconnecting = null;
    })();
  }

  // ---- commands

  // Sends one command and resolves with its reply (without func, iden, ret);
  // rejects with CommandError when ret is not 0, CommandTimeoutError when no
  // reply came within timeoutMs, ConnectionError when the connection ended.
  call(func, args = {}, { timeoutMs } = {}) {
    return this._send(func, args, timeoutMs, `sdk${this._nextIden++}`);
  }

  _send(func, args, timeoutMs, iden) {
    const socket = this._socket;
    if (!socket || socket.readyState !== 1) {
      return Promise.reject(new ConnectionError(`not connected (${func})`));
    }
    const limit = timeoutMs ?? this.timeoutMs;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this._pending.delete(iden);
        reject(new CommandTimeoutError(`${func} was not answered within ${limit} ms`, { func, timeoutMs: limit }));
      }, limit);
      this._pending.set(iden, { func, resolve, reject, timer });
      socket.send(JSON.stringify({ ...args, func, iden }));
    });
  }

  _onMessage(data) {
    let message;
    try {
      message = JSON.parse(data);
    } catch {
      return;
    }
    if (message === null || typeof message !== 'object') return;
    if ('ret' in message) this._onReply(message);
    else this._onEvent(message);
  }

  _onReply(message) {
    let iden = message.iden;
    if (!this._pending.has(iden)) {
      // Replies come in command order; one without our iden is the oldest of its name.
      iden = [...this._pending.keys()].find((key) => this._pending.get(key).func === message.func);
      if (iden === undefined) return;
    }
    const pending = this._pending.get(iden);
    this._pending.delete(iden);
    clearTimeout(pending.timer);
    const { func, iden: _iden, ret, ...results } = message;
    if (ret === 0) {
      // The service forgets the scan's iden when it stops, so its last events
      // may come without it: the scans end here.
      if (func === 'stop_scan') this._endScans(null);
      pending.resolve(results);
    } else {
      pending.reject(
        new CommandError(`${func} failed: ${message.err_info ?? ret}`, {
          func,
          ret,
          errInfo: message.err_info,
          reason: message.reason ?? null,
          param: message.param ?? null,
        }),
      );
    }
  }

  _onEvent(message) {
    const type = EVENTS[message.func];
    if (!type) return;
    let detail;
    switch (message.func) {
      case 'device_arrive':
      case 'device_remove':
        detail = { deviceName: message.device_name, raw: message };
        break;
      case 'scan_info':
        detail = { isError: message.is_error, info: message.info, raw: message };
        break;
      case 'scan_image':
        detail = pageOf(message, 0);
        break;
      default:
        detail = { raw: message };
    }
    // Events of a scan whose iden the service forgot (a refused second
    // start_scan) belong to the one scan running.
    const scan =
      message.iden !== undefined
        ? this._scans.get(message.iden)
        : this._scans.size === 1 && message.func.startsWith('scan_')
          ? [...this._scans.values()][0]
          : undefined;
    if (scan) {
      if (message.func === 'scan_image') {
        detail = pageOf(message, scan.pages.length + 1);
        scan._push(detail);
      } else if (message.func === 'scan_info') {
        scan.infos.push(detail);
        scan.failed = detail.isError;
      } else if (message.func === 'scan_end') {
        this._scans.delete(scan.iden);
        scan._end(null);
      }
    }
    this._emit(type, detail);
  }

  // ---- scanning

  _endScans(error) {
    for (const scan of this._scans.values()) scan._end(error);
    this._scans.clear();
  }

  // Starts a scan of the open device and returns its session, an async
  // iterable of the pages. options: blankCheck (false), localSave (false:
  // pages only in the events), base64 (true: each page's data URL).
  async scan({ blankCheck = false, localSave = false, base64 = true, timeoutMs } = {}) {
    // The session must be known before the reply: events may come right after it.
    const iden = `sdk${this._nextIden++}`;
    const session = new ScanSession(this, iden);
    this._scans.set(iden, session);
    try {
      const args = { blank_check: blankCheck, local_save: localSave, get_base64: base64 };
      await this._send('start_scan', args, timeoutMs, iden);
    } catch (error) {
      this._scans.delete(iden);
      session._end(error);
      throw error;
    }
    return session;
  }

  // ---- settings

  // The open device's settings as DeviceSetting objects, in the device's order.
  async getSettings() {
    const { device_param: groups = [] } = await this.call('get_device_param');
    const settings = [];
    for (const group of groups) {
      for (const param of group.group_param || []) settings.push(new DeviceSetting(group.group_name, param));
    }
    return settings;
  }

  // Sets settings given as { aliasOrTitle: value }; value aliases ('gray',
  // 'duplex', ...) are turned into the device's texts.
  async setSettings(values) {
    const deviceParam = Object.entries(values).map(([name, value]) => ({
      name: titleOf(name),
      value: valueOfAlias(SETTING_ALIASES[titleOf(name)], value),
    }));
    return this.call('set_device_param', { device_param: deviceParam });
  }
}

// One method per command: client.getDeviceNameList(), client.openDevice({ device_name }), ...
for (const func of COMMANDS) {
  const method = commandMethodName(func);
  if (!(method in ScanhostClient.prototype)) {
    Object.defineProperty(ScanhostClient.prototype, method, {
      value(args = {}, options = {}) {
        return this.call(func, args, options);
      },
      writable: true,
      configurable: true,
    });
  }
}

// Connects a new client: await connect({ url }).
export async function connect(options = {}) {
  const client = new ScanhostClient(options);
  await client.connect();
  return client;
}
