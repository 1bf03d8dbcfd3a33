// The scanning app: choose a scanner, change its settings, scan with the pages
// appearing as they come, keep them in batches and work on them, export and
// upload. Everything goes through the SDK; the service keeps the pages.
import {
  BusyError,
  CommandError,
  HandshakeRefusedError,
  ScanhostClient,
  download,
  thumbnail,
} from '../sdk/scanhost.js';
import { language, t } from './i18n.js';

const $ = (selector) => document.querySelector(selector);

// What the page shows, also read by the browser tests.
const app = {
  status: 'connecting',
  devices: [],
  device: null,
  scanning: false,
  scannedPages: 0,
  thumbs: [], // { tag, src } in batch order
  selected: new Set(),
  busy: 0,
  lastExport: null, // { name, dataUrl }
  errors: [],
  actionsDone: 0, // page tools finished, failed ones included
};
window.scanApp = app;

function serviceUrl() {
  const given = new URLSearchParams(location.search).get('service');
  if (given) return given;
  // Served by the service itself: the WebSocket is on the same address.
  if (location.protocol === 'http:' && location.host) return `ws://${location.host}/`;
  return undefined;
}

const client = new ScanhostClient({ url: serviceUrl(), retries: 8 });
window.scanClient = client;

// ---- status and messages

function setStatus(status, text) {
  app.status = status;
  $('#status').textContent = text ?? t(status);
}

function showError(error) {
  app.errors.push(String(error && error.message ? error.message : error));
  $('#message').textContent = t('failed', { e: error && error.message ? error.message : error });
}

function say(text) {
  $('#message').textContent = text;
}

// Runs one user action: buttons wait while it works; a failure is shown.
async function run(action) {
  app.busy += 1;
  document.body.classList.add('working');
  try {
    return await action();
  } catch (error) {
    showError(error);
    return undefined;
  } finally {
    app.busy -= 1;
    if (!app.busy) document.body.classList.remove('working');
  }
}

function translateStatic() {
  document.documentElement.lang = language;
  document.title = t('title');
  for (const element of document.querySelectorAll('[data-text]')) element.textContent = t(element.dataset.text);
}

// ---- devices and settings

function renderDevices() {
  const select = $('#device');
  select.replaceChildren(
    ...(app.devices.length ? app.devices : [null]).map((name) => {
      const option = document.createElement('option');
      option.value = name ?? '';
      option.textContent = name ?? t('noDevice');
      option.selected = name === app.device;
      return option;
    }),
  );
  $('#scan').disabled = !app.device || app.scanning;
  $('#stop').disabled = !app.scanning;
}

// One opening at a time: the arrival event and the start-up may both ask.
let opening = Promise.resolve();

function openDevice(name) {
  opening = opening.catch(() => {}).then(async () => {
    if (app.device === name) return;
    if (app.device) await client.closeDevice().catch(() => {});
    app.device = null;
    await client.openDevice({ device_name: name });
    app.device = name;
    renderDevices();
    await renderSettings();
  });
  return opening;
}

function settingLabel(setting) {
  return setting.alias ? t(setting.alias, {}, setting.title) : setting.title;
}

function valueLabel(setting, value) {
  const alias = setting.aliasOf(value);
  return alias ? t(`value.${alias}`, {}, value) : String(value);
}

function fieldFor(setting) {
  let input;
  if (setting.type === 'bool') {
    input = document.createElement('input');
    input.type = 'checkbox';
    input.checked = Boolean(setting.value);
  } else if (setting.constraint && setting.constraint.kind === 'list') {
    input = document.createElement('select');
    for (const value of setting.constraint.values) {
      const option = document.createElement('option');
      option.value = String(value);
      option.textContent = valueLabel(setting, value);
      option.selected = value === setting.value;
      input.append(option);
    }
  } else {
    input = document.createElement('input');
    input.type = setting.type === 'string' ? 'text' : 'number';
    if (setting.constraint && setting.constraint.kind === 'range') {
      input.min = setting.constraint.min;
      input.max = setting.constraint.max;
    }
    if (setting.type === 'double') input.step = 'any';
    input.value = String(setting.value);
  }
  input.name = setting.name;
  input.dataset.title = setting.title;
  input.addEventListener('change', () =>
    run(async () => {
      let value;
      if (setting.type === 'bool') value = input.checked;
      else if (setting.type === 'int') value = parseInt(input.value, 10);
      else if (setting.type === 'double') value = parseFloat(input.value);
      else value = input.value;
      try {
        await client.setSettings({ [setting.title]: value });
      } finally {
        await renderSettings();
      }
    }),
  );
  const label = document.createElement('label');
  const text = document.createElement('span');
  text.textContent = settingLabel(setting);
  label.append(text, input);
  return label;
}

async function renderSettings() {
  const form = $('#settings');
  if (!app.device) {
    form.replaceChildren();
    return;
  }
  const settings = await client.getSettings();
  const groups = new Map();
  for (const setting of settings) {
    if (!groups.has(setting.group)) groups.set(setting.group, []);
    groups.get(setting.group).push(setting);
  }
  const fieldsets = [];
  for (const [group, members] of groups) {
    const fieldset = document.createElement('fieldset');
    const legend = document.createElement('legend');
    legend.textContent = t(`group.${group}`, {}, group);
    fieldset.append(legend, ...members.map(fieldFor));
    fieldsets.push(fieldset);
  }
  form.replaceChildren(...fieldsets);
  app.settings = Object.fromEntries(settings.map((s) => [s.name, s.value]));
}

// ---- batches and the page grid

async function renderBatches() {
  const [{ batch_id_list: ids }, { batch_id: current }] = await Promise.all([
    client.getBatchIdList(),
    client.getCurrBatchId(),
  ]);
  $('#batch').replaceChildren(
    ...ids.map((id) => {
      const option = document.createElement('option');
      option.value = id;
      option.textContent = id;
      option.selected = id === current;
      return option;
    }),
  );
}

async function refreshGrid() {
  const { image_thumbnail_list: list } = await client.getImageThumbnailList();
  app.thumbs = list.map((item) => ({ tag: item.image_tag, src: item.image_base64 }));
  app.selected = new Set([...app.selected].filter((i) => i < app.thumbs.length));
  renderGrid();
}

function renderGrid() {
  $('#grid').replaceChildren(
    ...app.thumbs.map((thumb, index) => {
      const figure = document.createElement('figure');
      figure.className = `thumb${app.selected.has(index) ? ' selected' : ''}`;
      figure.dataset.index = index;
      const img = document.createElement('img');
      img.src = thumb.src;
      img.alt = `${index + 1}`;
      const caption = document.createElement('figcaption');
      caption.textContent = thumb.tag ? `${index + 1} · ${thumb.tag}` : `${index + 1}`;
      figure.append(img, caption);
      return figure;
    }),
  );
  $('#count').textContent = t('pages', { n: app.thumbs.length });
}

// Pointer dragging (mouse, pen and touch alike): a page dropped on another
// takes that page's position.
function setUpDragging() {
  const grid = $('#grid');
  let drag = null;
  const thumbAt = (x, y) => {
    const element = document.elementFromPoint(x, y);
    return element && element.closest('.thumb');
  };
  grid.addEventListener('pointerdown', (event) => {
    const thumb = event.target.closest('.thumb');
    if (!thumb || event.button !== 0) return;
    drag = { from: Number(thumb.dataset.index), x: event.clientX, y: event.clientY, moved: false, element: thumb };
  });
  document.addEventListener('pointermove', (event) => {
    if (!drag) return;
    if (!drag.moved && Math.hypot(event.clientX - drag.x, event.clientY - drag.y) < 6) return;
    drag.moved = true;
    drag.element.classList.add('dragging');
    for (const element of grid.querySelectorAll('.drop-target')) element.classList.remove('drop-target');
    const target = thumbAt(event.clientX, event.clientY);
    if (target && target !== drag.element) target.classList.add('drop-target');
  });
  document.addEventListener('pointerup', (event) => {
    if (!drag) return;
    const { from, moved, element } = drag;
    drag = null;
    element.classList.remove('dragging');
    for (const marked of grid.querySelectorAll('.drop-target')) marked.classList.remove('drop-target');
    if (!moved) {
      const index = from;
      if (app.selected.has(index)) app.selected.delete(index);
      else app.selected.add(index);
      renderGrid();
      return;
    }
    const target = thumbAt(event.clientX, event.clientY);
    if (!target) return;
    const to = Number(target.dataset.index);
    if (to === from) return;
    run(async () => {
      await client.moveImage({ image_index_list: [from], mode: 'index', target: to });
      app.selected.clear();
      await refreshGrid();
    });
  });
}

// ---- scanning

async function scan() {
  app.scanning = true;
  app.scannedPages = 0;
  renderDevices();
  setStatus('scanning', t('scanning', { n: 0 }));
  try {
    const session = await client.scan({ base64: true, localSave: false });
    app.session = session;
    for await (const page of session) {
      await client.insertImage({ image_base64: page.dataUrl, insert_pos: -1 });
      app.scannedPages += 1;
      app.thumbs.push({ tag: '', src: await thumbnail(page.dataUrl) });
      renderGrid();
      setStatus('scanning', t('scanning', { n: app.scannedPages }));
    }
    setStatus('connected', t('scanned', { n: app.scannedPages }));
    app.scanInfos = session.infos.map((info) => info.info);
    // The device's own words on why the scan ended early (no paper, a jam, ...).
    if (session.failed) say(session.infos[session.infos.length - 1].info);
  } finally {
    app.scanning = false;
    app.session = null;
    renderDevices();
    await refreshGrid();
  }
}

// ---- page actions

function selection({ all = false } = {}) {
  const indexes = [...app.selected].sort((a, b) => a - b);
  if (indexes.length) return indexes;
  if (all) return app.thumbs.map((_, i) => i);
  throw new Error(t('nothingSelected'));
}

function loadImageElement(src) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('image'));
    img.src = src;
  });
}

async function rotated(dataUrl) {
  const img = await loadImageElement(dataUrl);
  const canvas = document.createElement('canvas');
  canvas.width = img.naturalHeight;
  canvas.height = img.naturalWidth;
  const ctx = canvas.getContext('2d');
  ctx.translate(canvas.width, 0);
  ctx.rotate(Math.PI / 2);
  ctx.drawImage(img, 0, 0);
  return canvas.toDataURL('image/jpeg', 0.9);
}

const tool = { local_save: false, get_base64: true };

const ACTIONS = {
  async delete() {
    await client.deleteImage({ image_index_list: selection() });
    app.selected.clear();
  },
  async tag() {
    const indexes = selection();
    const tag = prompt(t('tagPrompt'), app.thumbs[indexes[0]].tag);
    if (tag === null) return;
    await client.modifyImageTag({ image_index_list: indexes, image_tag_list: indexes.map(() => tag) });
  },
  async rotate() {
    for (const index of selection()) {
      const { image_base64: image } = await client.loadImage({ image_index: index });
      await client.modifyImage({ image_index: index, image_base64: await rotated(image) });
    }
  },
  async deskew() {
    for (const index of selection()) {
      const { image_base64: image } = await client.imageDeskew({ image_index: index, ...tool });
      await client.modifyImage({ image_index: index, image_base64: image });
    }
  },
  async direction() {
    for (const index of selection()) {
      const { image_base64: image } = await client.imageDirectionCorrect({ image_index: index, ...tool });
      await client.modifyImage({ image_index: index, image_base64: image });
    }
  },
  async split() {
    // From the last, so that inserted halves do not move the pages still to split.
    for (const index of selection().reverse()) {
      const { image_base64: image } = await client.loadImage({ image_index: index });
      const { naturalWidth } = await loadImageElement(image);
      const { image_base64_list: parts } = await client.splitImage({
        image_index: index,
        mode: 'horz',
        location: Math.floor(naturalWidth / 2),
        ...tool,
      });
      await client.modifyImage({ image_index: index, image_base64: parts[0] });
      for (let i = 1; i < parts.length; i += 1) {
        await client.insertImage({ image_base64: parts[i], insert_pos: index + i });
      }
    }
    app.selected.clear();
  },
  async merge() {
    const indexes = selection();
    if (indexes.length < 2) return;
    const { image_base64: image } = await client.mergeImage({ image_index_list: indexes, mode: 'vert', align: 'center', ...tool });
    await client.modifyImage({ image_index: indexes[0], image_base64: image });
    await client.deleteImage({ image_index_list: indexes.slice(1) });
    app.selected.clear();
  },
  async export() {
    const indexes = selection({ all: true });
    const format = $('#export-format').value;
    const stamp = new Date().toISOString().replace(/[-:]/g, '').slice(0, 15);
    let result;
    if (format === 'zip') {
      const { zip_base64: zip } = await client.makeZipFile({ image_index_list: indexes, ...tool });
      result = { name: `scan-${stamp}.zip`, dataUrl: `data:application/zip;base64,${zip}` };
    } else if (format === 'ocr-pdf') {
      result = await searchablePdf(indexes, stamp);
    } else {
      const { image_base64: file } = await client.makeMultiImage({ image_index_list: indexes, format, ...tool });
      result = { name: `scan-${stamp}.${format}`, dataUrl: file };
    }
    app.lastExport = result;
    download(result.dataUrl, result.name);
  },
  async upload() {
    const target = prompt(t('uploadPrompt'), 'http://127.0.0.1:8080/upload.cgi');
    if (!target) return;
    const url = new URL(target);
    const ftp = url.protocol === 'ftp:';
    for (const index of selection({ all: true })) {
      await client.uploadImage({
        image_index: index,
        upload_mode: ftp ? 'ftp' : 'http',
        ...(ftp
          ? { ftp_host: url.hostname, ftp_port: Number(url.port || 21), ftp_user: decodeURIComponent(url.username), ftp_password: decodeURIComponent(url.password), remote_file_path: `${url.pathname.replace(/\/?$/, '/')}${index + 1}.jpg` }
          : { http_host: url.hostname, http_port: Number(url.port || 80), http_path: url.pathname }),
      });
    }
    say(t('uploaded'));
  },
};

// Text recognition writes one searchable PDF per page (the file format
// setting "ocr-pdf"); several pages come as a zip of them.
async function searchablePdf(indexes, stamp) {
  const { image_format: format } = await client.getGlobalConfig();
  const pdfs = [];
  try {
    await client.setGlobalConfig({ image_format: 'ocr-pdf' });
    for (const index of indexes) {
      const { image_base64: pdf } = await client.mergeImage({ image_index_list: [index], ...tool }, { timeoutMs: 300000 });
      pdfs.push(pdf);
    }
  } finally {
    await client.setGlobalConfig({ image_format: format });
  }
  if (pdfs.length === 1) return { name: `scan-${stamp}.pdf`, dataUrl: pdfs[0] };
  const { zip_base64: zip } = await client.base64MakeZipFile({ image_base64_list: pdfs, ...tool });
  return { name: `scan-${stamp}-pdf.zip`, dataUrl: `data:application/zip;base64,${zip}` };
}

// ---- start

async function setUp() {
  try {
    await client.initDevice();
  } catch (error) {
    if (!(error instanceof CommandError && error.reason === 'busy')) throw error;
  }
  const { device_name_list: names } = await client.getDeviceNameList();
  for (const name of names) if (!app.devices.includes(name)) app.devices.push(name);
  renderDevices();
  if (!app.device && app.devices.length) await openDevice(app.devices[0]);
  await renderBatches();
  await refreshGrid();
}

function wireControls() {
  $('#device').addEventListener('change', (event) => run(() => openDevice(event.target.value)));
  $('#scan').addEventListener('click', () => run(scan));
  $('#stop').addEventListener('click', () => run(() => app.session && app.session.stop()));
  $('#batch').addEventListener('change', (event) =>
    run(async () => {
      await client.openBatch({ batch_id: event.target.value });
      app.selected.clear();
      await refreshGrid();
    }),
  );
  $('#new-batch').addEventListener('click', () =>
    run(async () => {
      await client.newBatch();
      app.selected.clear();
      await renderBatches();
      await refreshGrid();
    }),
  );
  $('#select-all').addEventListener('click', () => {
    app.selected = new Set(app.thumbs.map((_, i) => i));
    renderGrid();
  });
  for (const button of document.querySelectorAll('[data-action]')) {
    button.addEventListener('click', async () => {
      await run(async () => {
        try {
          await ACTIONS[button.dataset.action]();
        } finally {
          await refreshGrid();
        }
      });
      app.actionsDone += 1;
    });
  }
  setUpDragging();
}

client.on('deviceArrive', ({ deviceName }) => {
  if (!app.devices.includes(deviceName)) app.devices.push(deviceName);
  renderDevices();
  if (!app.device) run(() => openDevice(deviceName));
});
client.on('deviceRemove', ({ deviceName }) => {
  app.devices = app.devices.filter((name) => name !== deviceName);
  if (app.device === deviceName) {
    app.device = null;
    renderSettings();
  }
  renderDevices();
});
client.on('close', () => {
  app.device = null;
  setStatus('disconnected');
  renderDevices();
});
client.on('reconnect', () => {
  setStatus('connected');
  run(setUp);
});

async function start() {
  translateStatic();
  wireControls();
  setStatus('connecting');
  try {
    await client.connect();
  } catch (error) {
    if (error instanceof BusyError) setStatus('busy');
    else if (error instanceof HandshakeRefusedError) setStatus('refused');
    else setStatus('unreachable');
    return;
  }
  setStatus('connected');
  await run(setUp);
}

start();
