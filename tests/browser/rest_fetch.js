// A page reads /WebScan/getDevices with fetch, once from each origin given;
// prints what each page could read and the HTTP status the browser saw (none
// when the browser blocked the answer).
// Usage: node rest_fetch.js <REST port> <page URL>...
'use strict';

const { runScenario } = require('./lib/launch');

const [port, ...urls] = process.argv.slice(2);

runScenario(async (browser) => {
  const results = [];
  for (const url of urls) {
    const page = await browser.newPage();
    let status = null;
    page.on('response', (response) => {
      if (response.url().endsWith('/WebScan/getDevices')) status = response.status();
    });
    await page.goto(`${url}/rest.html?port=${port}`);
    await page.waitForFunction(() => window.rest !== null, { timeout: 20000 });
    results.push({ url, status, ...(await page.evaluate(() => window.rest)) });
    await page.close();
  }
  return { results };
});
