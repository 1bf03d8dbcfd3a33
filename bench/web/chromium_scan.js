// One scan as a web page sees it: headless chromium loads the SDK from the
// service and scans; prints {"firstPageMs", "totalMs", "pages"} per run.
// Usage: node chromium_scan.js <port> <runs> <base64: 0|1>
'use strict';

const path = require('path');

const browserTests = path.join(__dirname, '..', '..', 'tests', 'browser');
const { launchBrowser } = require(path.join(browserTests, 'lib', 'launch'));

const [port, runs, base64] = process.argv.slice(2);

(async () => {
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${port}/sdk/package.json`);
    const results = await page.evaluate(
      async (runCount, withBase64) => {
        const { connect } = await import('/sdk/scanhost.js');
        const client = await connect({ url: `ws://${location.host}/`, reconnect: false });
        const arrived = client.once('deviceArrive');
        await client.initDevice();
        await client.openDevice({ device_name: (await arrived).deviceName });
        const out = [];
        for (let run = 0; run < runCount; run += 1) {
          const started = performance.now();
          let firstPageMs = null;
          let pages = 0;
          const scan = await client.scan({ base64: withBase64, localSave: !withBase64 });
          for await (const scanned of scan) {
            if (firstPageMs === null) firstPageMs = performance.now() - started;
            // What a page does with a page at least: hold it (Base64) or its path.
            if (withBase64 && !scanned.dataUrl) throw new Error('no image');
            pages += 1;
          }
          out.push({ firstPageMs, totalMs: performance.now() - started, pages });
        }
        client.close();
        return out;
      },
      Number(runs),
      base64 === '1',
    );
    process.stdout.write(JSON.stringify(results) + '\n');
  } finally {
    await browser.close();
  }
})().catch((err) => {
  process.stderr.write(String(err.stack || err) + '\n');
  process.exitCode = 1;
});
