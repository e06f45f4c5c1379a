// WebKitGTK for the page's tests: its WebDriver (WebKitWebDriver, driving
// MiniBrowser) speaks classic WebDriver, plain JSON over HTTP, which puppeteer
// does not. This client gives the browser and page calls the tests make with
// puppeteer (newPage, goto, evaluate, $eval, $, click, keyboard, title,
// screenshot, close), each page a window of its own. The driver cannot read
// the browser's log, so a page's console lines are those the page keeps of
// what it said (window.introConsole), fetched after every call.
import {spawn} from "node:child_process";
import fs from "node:fs";
import net from "node:net";

// The keys the tests press, as WebDriver names them.
const keys = {
  Escape: "\uE00C", Pause: "\uE00B", F1: "\uE031", F2: "\uE032", F5: "\uE035", F11: "\uE03B",
  ArrowUp: "\uE013", ArrowDown: "\uE015", ArrowLeft: "\uE012", ArrowRight: "\uE014", KeyP: "p",
};

function free_port() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The driver on a port of its own, one session, and the window it opened
// with, kept open so that closing a page never ends the session.
export async function launch_webkit(env, started) {
  const port = await free_port();
  const driver = spawn(process.env.WEBKIT_WEBDRIVER || "WebKitWebDriver", [`--port=${port}`],
                       {env, stdio: ["ignore", "ignore", "pipe"]});
  started.push(driver);
  let said = "";
  driver.stderr.on("data", (d) => (said += d));
  const base = `http://127.0.0.1:${port}`;
  const end = Date.now() + 30000;
  for (;;) {
    if (driver.exitCode !== null)
      throw new Error(`WebKitWebDriver ended at start:\n${said}`);
    try {
      if ((await fetch(base + "/status")).ok)
        break;
    } catch {
      // Not listening yet.
    }
    if (Date.now() > end)
      throw new Error(`WebKitWebDriver did not answer on port ${port} within 30 s:\n${said}`);
    await sleep(100);
  }

  async function call(method, path, body) {
    const response = await fetch(base + path, {
      method, headers: {"content-type": "application/json"}, body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok || (reply.value && reply.value.error))
      throw new Error(`webkit: ${method} ${path}: ${reply.value ? reply.value.error + ": " + reply.value.message : response.status}`);
    return reply.value;
  }

  const binary = process.env.WEBKIT_BROWSER || "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
  const session = await call("POST", "/session", {
    capabilities: {alwaysMatch: {"webkitgtk:browserOptions": {binary, args: ["--automation"]}}},
  });
  const at = `/session/${session.sessionId}`;
  await call("POST", `${at}/timeouts`, {script: 60000, pageLoad: 60000});
  const home = await call("GET", `${at}/window`);
  let current = home;
  const to = async (handle) => {
    if (current !== handle) {
      await call("POST", `${at}/window`, {handle});
      current = handle;
    }
  };

  const browser = {
    version: session.capabilities.browserVersion,
    async newPage() {
      const {handle} = await call("POST", `${at}/window/new`, {type: "window"});
      await to(handle);
      return page_of(handle);
    },
    async close() {
      try {
        await call("DELETE", at);
      } finally {
        if (driver.exitCode === null)
          driver.kill("SIGTERM");
      }
    },
  };

  function page_of(handle) {
    let closed = false;
    let told = 0;  // the page's console lines fetched so far
    const page = {
      errors: [], log: [],
      keyboard: {
        down: (key) => page.key("keyDown", key),
        up: (key) => page.key("keyUp", key),
      },
      on() {
        // The page's own record stands in for the browser's events.
      },
      isClosed: () => closed,
      async setViewport({width, height}) {
        await to(handle);
        await call("POST", `${at}/window/rect`, {width, height: height + 80});
      },
      async goto(url) {
        await to(handle);
        await call("POST", `${at}/url`, {url});
        told = 0;
      },
      // source: a function's text, called with args; its result (a promise
      // is awaited) comes back as JSON.
      async run(source, args) {
        await to(handle);
        const reply = await call("POST", `${at}/execute/async`, {
          script: `const done = arguments[arguments.length - 1];
            const args = Array.prototype.slice.call(arguments, 0, -2);
            const from = arguments[arguments.length - 2];
            const said = () => (window.introConsole || []).slice(from);
            Promise.resolve().then(() => (${source}).apply(null, args)).then(
              (value) => done({value: value === undefined ? null : value, said: said()}),
              (e) => done({error: String(e && e.stack || e), said: said()}));`,
          args: [...args, told],
        });
        told += reply.said.length;
        for (const [type, text] of reply.said) {
          page.log.push(type + ": " + text);
          if (type === "error" || type === "pageerror")
            page.errors.push(text);
        }
        if (reply.error !== undefined)
          throw new Error("webkit: in the page: " + reply.error);
        return reply.value;
      },
      evaluate: (fn, ...args) => page.run(String(fn), args),
      $eval: (selector, fn) => page.run(`(selector) => (${fn})(document.querySelector(selector))`, [selector]),
      async element(selector) {
        await to(handle);
        const found = await call("POST", `${at}/element`, {using: "css selector", value: selector});
        return Object.values(found)[0];
      },
      async $(selector) {
        const id = await page.element(selector);
        return {
          async uploadFile(file) {
            await to(handle);
            await call("POST", `${at}/element/${id}/value`, {text: file});
          },
        };
      },
      async click(selector) {
        const id = await page.element(selector);
        await call("POST", `${at}/element/${id}/click`, {});
      },
      async key(type, key) {
        if (!(key in keys) && key.length !== 1)
          throw new Error(`webkit: no WebDriver key for ${key}`);
        await to(handle);
        await call("POST", `${at}/actions`, {
          actions: [{type: "key", id: "keyboard", actions: [{type, value: keys[key] || key}]}],
        });
      },
      async title() {
        await to(handle);
        return call("GET", `${at}/title`);
      },
      // The canvas's picture as the page shows it (the clip the tests give
      // is the canvas).
      async screenshot({path}) {
        const id = await page.element("#canvas");
        const png = await call("GET", `${at}/element/${id}/screenshot`);
        fs.writeFileSync(path, Buffer.from(png, "base64"));
      },
      async close() {
        if (closed)
          return;
        closed = true;
        await to(handle);
        await call("DELETE", `${at}/window`);
        current = null;
        await to(home);
      },
    };
    return page;
  }
  return browser;
}
