// Starts Debian's chromium for a test through puppeteer-core: headless, no
// sandbox (tests run as root), nothing fetched from the network by the
// browser itself, and a fresh profile that is removed when the browser closes.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-dev-shm-usage',
];

async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'chromium-profile-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [...FLAGS, `--user-data-dir=${profile}`],
  });
  browser.on('disconnected', () => {
    // The browser's helpers may still be writing their cache as it goes.
    try {
      fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    } catch (err) {
      process.stderr.write(`profile ${profile} left behind: ${err.message}\n`);
    }
  });
  return browser;
}

// Runs body(browser) and prints its result as one JSON line for the caller;
// any failure prints {"error": ...} and exits non-zero (exitCode, not
// process.exit, so that the line reaches a piped stdout). The browser is
// always closed.
function runScenario(body) {
  (async () => {
    const browser = await launchBrowser();
    try {
      const result = await body(browser);
      process.stdout.write(JSON.stringify(result) + '\n');
    } finally {
      await browser.close();
    }
  })().catch((err) => {
    process.stdout.write(JSON.stringify({ error: String((err && err.stack) || err) }) + '\n');
    process.exitCode = 1;
  });
}

module.exports = { launchBrowser, runScenario };
