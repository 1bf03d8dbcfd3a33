// The web app as served by scanhost, driven like a person at a scanner:
// settings through the form, a duplex scan whose pages appear as thumbnails,
// a reorder by dragging, a PDF export; then the page is left by a link in the
// middle of a scan and a new page must still be able to scan.
// Usage: node app_scan.js <scanhost port> <screenshot path>
'use strict';

const { runScenario } = require('./lib/launch');

const [port, screenshot] = process.argv.slice(2);
const appUrl = `http://127.0.0.1:${port}/app/`;

async function waitFor(page, condition, timeoutMs, arg) {
  try {
    await page.waitForFunction(condition, { timeout: timeoutMs, polling: 100 }, arg);
  } catch (err) {
    const state = await page.evaluate(() =>
      JSON.stringify({ ...window.scanApp, thumbs: window.scanApp.thumbs.length, lastExport: !!window.scanApp.lastExport }),
    );
    throw new Error(`${err.message}; app state: ${state}`);
  }
}

async function setField(page, name, value) {
  await page.$eval(
    `#settings [name="${name}"]`,
    (input, v) => {
      input.value = v;
      input.dispatchEvent(new Event('change'));
    },
    value,
  );
  await waitFor(page, (args) => String(window.scanApp.settings[args[0]]) === args[1] && !window.scanApp.busy, 10000, [
    name,
    value,
  ]);
}

async function dragThumb(page, from, to) {
  const box = async (i) => (await page.$(`#grid .thumb[data-index="${i}"]`)).boundingBox();
  const a = await box(from);
  const b = await box(to);
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 10 });
  await page.mouse.up();
}

runScenario(async (browser) => {
  const result = {};
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(appUrl);
  await waitFor(page, () => window.scanApp.device && window.scanApp.settings && !window.scanApp.busy, 20000);
  result.url = page.url();
  result.devices = await page.evaluate(() => window.scanApp.devices);
  result.deviceOptions = await page.$$eval('#device option', (options) => options.map((o) => o.textContent));

  await setField(page, 'resolution', '150');
  await setField(page, 'colorMode', '256级灰度');
  await setField(page, 'sheetMode', '扫描指定张数');
  await setField(page, 'sheetCount', '2');
  result.settings = await page.evaluate(() => window.scanApp.settings);

  await page.click('#scan');
  await waitFor(page, () => window.scanApp.scanning, 10000);
  await waitFor(page, () => !window.scanApp.scanning && !window.scanApp.busy, 60000);
  result.thumbnails = await page.$$eval('#grid .thumb img', (imgs) => imgs.filter((i) => i.complete && i.naturalWidth > 0).length);
  result.scannedPages = await page.evaluate(() => window.scanApp.scannedPages);

  // Name the pages by their scan order, then drag the first onto the second.
  await page.evaluate(async () => {
    const n = window.scanApp.thumbs.length;
    const indexes = [...Array(n).keys()];
    await window.scanClient.modifyImageTag({ image_index_list: indexes, image_tag_list: indexes.map((i) => `p${i + 1}`) });
  });
  await page.reload();
  await waitFor(page, () => window.scanApp.device && window.scanApp.thumbs.length >= 4 && !window.scanApp.busy, 20000);
  await dragThumb(page, 0, 1);
  await waitFor(page, () => window.scanApp.thumbs[0].tag === 'p2' && !window.scanApp.busy, 10000);
  result.order = await page.evaluate(async () =>
    (await window.scanClient.getImageThumbnailList()).image_thumbnail_list.map((t) => t.image_tag),
  );

  await page.select('#export-format', 'pdf');
  await page.click('[data-action="export"]');
  await waitFor(page, () => window.scanApp.lastExport && !window.scanApp.busy, 60000);
  result.export = await page.evaluate(() => window.scanApp.lastExport);
  await page.screenshot({ path: screenshot });

  // The page tools, each on a selection made by clicking thumbnails.
  const act = async (action, indexes, format) => {
    for (const i of indexes) await page.click(`#grid .thumb[data-index="${i}"]`);
    if (format) await page.select('#export-format', format);
    const done = await page.evaluate(() => window.scanApp.actionsDone);
    await page.click(`[data-action="${action}"]`);
    await waitFor(page, (before) => window.scanApp.actionsDone > before, 120000, done);
    const state = await page.evaluate(() => ({
      count: window.scanApp.thumbs.length,
      export: window.scanApp.lastExport && window.scanApp.lastExport.name,
    }));
    await page.evaluate(() => {
      window.scanApp.selected.clear();
      window.scanApp.lastExport = null;
    });
    return state;
  };
  result.tools = {
    rotate: await act('rotate', [0]),
    deskew: await act('deskew', [1]),
    direction: await act('direction', [2]),
    split: await act('split', [0]),
    merge: await act('merge', [0, 1]),
    delete: await act('delete', [3]),
    tiff: await act('export', [0, 1], 'tif'),
    zip: await act('export', [], 'zip'),
  };
  result.firstImageSize = await page.evaluate(async () => {
    const { image_base64: image } = await window.scanClient.loadImage({ image_index: 0 });
    const img = new Image();
    img.src = image;
    await img.decode();
    return [img.naturalWidth, img.naturalHeight];
  });
  result.errors = await page.evaluate(() => window.scanApp.errors);

  // Leave by a link while a scan runs; the next page must get the service.
  await page.click('#scan');
  await waitFor(page, () => window.scanApp.scannedPages >= 1, 30000);
  await page.evaluate(() => {
    const a = document.createElement('a');
    a.id = 'away';
    a.href = '/sdk/package.json';
    a.textContent = 'elsewhere';
    document.body.append(a);
  });
  await Promise.all([page.waitForNavigation(), page.click('#away')]);
  // The next page's browser prefers Chinese: so does the interface.
  const second = await browser.newPage();
  await second.evaluateOnNewDocument(() => {
    Object.defineProperty(navigator, 'languages', { get: () => ['zh-CN', 'zh'] });
  });
  const started = Date.now();
  await second.goto(appUrl);
  await waitFor(second, () => window.scanApp.device && !window.scanApp.busy, 30000);
  await second.click('#scan');
  await waitFor(second, () => window.scanApp.scannedPages >= 2 && !window.scanApp.scanning, 60000);
  result.secondPage = await second.evaluate(() => ({
    status: window.scanApp.status,
    errors: window.scanApp.errors,
    scanButton: document.querySelector('#scan').textContent,
    resolutionLabel: document.querySelector('#settings [name="resolution"]').previousElementSibling.textContent,
  }));
  result.secondsToScan = (Date.now() - started) / 1000;
  return result;
});
