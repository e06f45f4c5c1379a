// The page's tests, run in each engine by its own file (chromium.test.mjs,
// firefox.test.mjs): the held frames against the native capture, a short
// song played to its end, the keys, the decode against the native player's,
// the clock against the engine's own word of what is at the speaker, and a
// page with no sound output at all. Run by tools/web-test.sh, which builds what it needs and
// says where: INTRO_DIST (the page), INTRO_BUILD (the native build with
// intro, make_soundtrack and song_frames).
import {test as node_test, before, after} from "node:test";
import assert from "node:assert/strict";
import {execFileSync, spawnSync} from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {serve, launch, open as open_page, until, canvas_png, pulse_server, end_all} from "./harness.mjs";

export function page_tests(engine) {
  // The pages a test opened: those it left open (a failed check) are closed
  // after it, so that none plays on beside the next test's.
  const opened = [];
  const open = async (browser, url) => {
    const page = await open_page(browser, url);
    opened.push(page);
    return page;
  };
  // Each test's name says the engine it ran in.
  const test = (name, fn) => node_test(`${engine}: ${name}`, async (t) => {
    try {
      await fn(t);
    } finally {
      for (const page of opened.splice(0))
        if (!page.isClosed())
          await page.close().catch(() => {});
    }
  });
  const dist = path.resolve(process.env.INTRO_DIST || "dist/web");
  const build = path.resolve(process.env.INTRO_BUILD || "build-test");
  const song_name = "Kalvatorppa_05.mp3";

  // The browser, playing into a private null sink.
  let work, browser, pulse;
  // Five servers: the page with a three-bar song beside it, with a 24-bar
  // one (for the keys, quicker to decode than the whole song), with a whole
  // stand-in song, with a three-bar one of a variable rate, and with none.
  let short_site, mid_site, long_site, vbr_site, bare_site;

  function run(program, args, cwd) {
    return execFileSync(program, args, {cwd, encoding: "utf8", env: {...process.env, INTRO_NO_DIALOGS: "1"}});
  }

  // A folder served before the page's own: the song and the list naming it.
  // With vbr, the stand-in is encoded again by lame at a variable rate in
  // plain stereo (the stand-in is of a constant rate in joint stereo).
  function song_folder(name, bars, vbr = false) {
    const dir = path.join(work, name);
    fs.mkdirSync(dir);
    const made = path.join(dir, "stand-in.mp3");
    run(path.join(build, "tools/soundtrack/make_soundtrack"), [...(bars ? ["--bars", String(bars)] : []), made]);
    if (vbr) {
      const wav = path.join(dir, "stand-in.wav");
      run("mpg123", ["-q", "-w", wav, made]);
      run("lame", ["--quiet", "-V", "2", "-m", "s", wav, made]);
      fs.rmSync(wav);
    }
    fs.renameSync(made, path.join(dir, song_name));
    fs.writeFileSync(path.join(dir, "songs.json"), JSON.stringify([song_name]));
    return dir;
  }

  before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), "intro-web-"));
    const empty = path.join(work, "none");
    fs.mkdirSync(empty);
    fs.writeFileSync(path.join(empty, "songs.json"), "[]");
    short_site = await serve([song_folder("short", 3), dist]);
    mid_site = await serve([song_folder("mid", 24), dist]);
    long_site = await serve([song_folder("long", 0), dist]);
    vbr_site = await serve([song_folder("vbr", 3, true), dist]);
    bare_site = await serve([empty, dist]);
    pulse = await pulse_server();
    browser = await launch(engine, pulse.server);
  });

  after(async () => {
    if (browser)
      await browser.close();
    for (const site of [short_site, mid_site, long_site, vbr_site, bare_site])
      if (site)
        site.close();
    if (pulse)
      pulse.close();
    end_all();
    fs.rmSync(work, {recursive: true, force: true});
  });

  const state = (page) => page.evaluate(() => document.documentElement.dataset.state || "");

  async function held(query) {
    const page = await open(browser, bare_site.url + "?" + query);
    await until(`the frame of ?${query}`, async () => {
      const s = await state(page);
      if (s === "error")
        throw new Error("the page says: " + (await page.$eval("#message", (e) => e.textContent)));
      return page.evaluate(() => document.documentElement.dataset.ready === "1");
    });
    return page;
  }

  // PSNR of two PNG files over RGB, by ffmpeg; Infinity when they are the same.
  function psnr_of(a, b) {
    const result = spawnSync("ffmpeg", ["-hide_banner", "-nostats", "-i", a, "-i", b, "-lavfi",
                                        "[0:v]format=rgb24[x];[1:v]format=rgb24[y];[x][y]psnr", "-f", "null", "-"],
                             {encoding: "utf8"});
    const m = /average:(inf|[0-9.]+)/.exec(result.stderr || "");
    assert.ok(result.status === 0 && m, `ffmpeg cannot compare ${a} and ${b}:\n${result.stderr}`);
    return m[1] === "inf" ? Infinity : Number(m[1]);
  }

  test("the page loads with no console error and draws through WebGL2", async () => {
    const page = await held("at=65");
    assert.equal(await page.evaluate(() => document.getElementById("canvas").getContext("webgl2") instanceof
                                           WebGL2RenderingContext), true);
    // The bundled face, for a system without Times New Roman, was served and read.
    assert.equal(await page.evaluate(() =>
      [...document.fonts].filter((f) => f.family.includes("Intro Fallback Serif")).map((f) => f.status).join()),
      "loaded");
    // The held frame has nothing over it.
    assert.equal(await page.$eval("#overlay", (e) => e.hidden), true);
    assert.deepEqual(page.errors, []);
    if (engine === "webkit")
      console.log("webkit: skipped: the browser's own console lines (WebKitGTK's WebDriver gives no browser log); " +
                  "the page's own lines are checked");
    await page.close();
    // Waiting for the click, with the song beside the page and without it.
    for (const [site, picker] of [[short_site, false], [bare_site, true]]) {
      const waiting = await open(browser, site.url);
      await until("the page to wait for the visitor", async () =>
        (await state(waiting)) === "waiting" &&
        (picker ? waiting.$eval("#picker", (e) => !e.hidden) :
                  waiting.$eval("#message", (e) => e.textContent === "Click to start")));
      assert.deepEqual(waiting.errors, [], site.url);
      await waiting.close();
    }
  });

  // The instant, as at= and --from take it, and the least PSNR against the
  // native capture: where a slide shows, its glyphs come from the browser's
  // text renderer; where the slide is blank only the shader differs.
  const frames = [
    {at: "65", least: 30},
    {at: "b96", least: 40},
  ];
  // The native capture of the frame at at, made once for every engine's run:
  // kept beside the native build, made again when intro is newer.
  function native_capture(at) {
    const kept = path.join(build, "tests/web", `capture-${at}.png`);
    const intro = path.join(build, "intro");
    if (!fs.existsSync(kept) || fs.statSync(kept).mtimeMs < fs.statSync(intro).mtimeMs) {
      const dir = fs.mkdtempSync(path.join(work, "native-"));
      run(intro, ["--capture", dir, "--from", at, "--to", at], dir);
      fs.copyFileSync(path.join(dir, "frame_000000.png"), kept + ".part");
      fs.renameSync(kept + ".part", kept);
    }
    return kept;
  }

  for (const c of frames) {
    test(`?at=${c.at} matches the native capture (PSNR >= ${c.least} dB)`, async () => {
      const dir = fs.mkdtempSync(path.join(work, "capture-"));
      const native = native_capture(c.at);
      const page = await held("at=" + c.at);
      const web = path.join(dir, "web.png");
      fs.writeFileSync(web, await canvas_png(page));
      await page.close();
      const db = psnr_of(web, native);
      console.log(`at=${c.at}: ${db.toFixed(2)} dB`);
      assert.ok(db >= c.least, `${db} dB`);
    });
  }

  // A bad parameter: the page says which, on the page and in the console.
  const bad_parameters = [
    {query: "scale=3", names: "scale"},
    {query: "fps=0", names: "fps"},
    {query: "start=soon", names: "start"},
    {query: "at=-2", names: "at"},
    // Past the presentation's end: no wrapped sample count, no black frame.
    {query: "at=97456.5487", names: "at"},
    {query: "at=1e300", names: "at"},
    {query: "at=b98.01", names: "at"},
    // Read whole: an invalid value past 255 bytes or past a NUL is seen.
    {query: `scale=0.${"5".repeat(300)}x`, names: "scale", shown: "scale=0.555...(300 digits)x"},
    {query: "start=1%00x", names: "start"},
    // A parameter named twice is no guess at which one is meant.
    {query: "start=1&start=2", names: "start"},
    {query: "at=65&at=65", names: "at"},
  ];
  for (const c of bad_parameters) {
    test(`?${c.shown || c.query} is refused with a line naming ${c.names}`, async () => {
      const page = await open(browser, bare_site.url + "?" + c.query);
      await until("the refusal", async () => (await state(page)) === "error");
      const line = await page.$eval("#message", (e) => e.textContent);
      assert.match(line, new RegExp(`^intro: .*\\b${c.names}\\b`));
      assert.equal(page.errors.length, 1, page.errors.join("\n"));
      await page.close();
    });
  }

  // The position the title shows, in bars.
  const bar_of = (title) => {
    const m = /bar: (-?[0-9.]+)/.exec(title);
    return m ? Number(m[1]) : NaN;
  };

  async function click_to_start(site, query = "") {
    const page = await open(browser, site.url + query);
    await until("Click to start", () => page.$eval("#message", (e) => e.textContent === "Click to start"));
    await page.click("#overlay");
    await until("the presentation to play", async () => {
      const s = await state(page);
      if (s === "error")
        throw new Error("the page says: " + (await page.$eval("#message", (e) => e.textContent)));
      return s === "playing";
    });
    return page;
  }

  test("a short song plays to its end, the title's bar following the sound", async () => {
    const page = await click_to_start(short_site);
    // Each title beside the AudioContext's time since the sound began, taken as
    // the title changes; the title shows the frame before it, so the two may
    // differ by the time since the previous title.
    await page.evaluate(() => {
      window.readings = [];
      // The first title seen has no title before it to time from.
      let last = null;
      new MutationObserver(() => {
        const now = performance.now();
        const playback = Module.introPlayback;
        const ctx = Module.introAudioContext;
        if (playback && last !== null)
          readings.push({title: document.title, heard: ctx.currentTime - playback.t0, since: (now - last) / 1000});
        last = now;
      }).observe(document.querySelector("title"), {childList: true, subtree: true, characterData: true});
    });
    await until("the end of the song", async () => (await state(page)) === "ended", 120);
    const readings = await page.evaluate(() => readings);
    const bars = readings.map((r) => bar_of(r.title));
    assert.ok(readings.length >= 5, `${readings.length} titles`);
    for (let i = 1; i < bars.length; ++i)
      assert.ok(bars[i] >= bars[i - 1], `the bar went back: ${bars[i - 1]} then ${bars[i]}`);
    assert.ok(bars[bars.length - 1] >= 2.9, `the last title shows bar ${bars[bars.length - 1]} of 3`);
    const seconds_a_bar = 73500 / 44100;
    readings.forEach((r, i) => {
      const shown = bar_of(r.title) * seconds_a_bar;
      // The bar is rounded to a tenth in the title; the context's time runs
      // ahead of the speaker by the output latency. The title shows the bar
      // of the frame before it: what was heard as the previous title came,
      // or, where the clock moved no faster than time, within the time since.
      const near = (heard, slack) => Math.abs(shown - heard) <= slack + 0.1 * seconds_a_bar + 0.15;
      if (r.heard > 0.5 && r.heard < 4.5)
        assert.ok(near(r.heard, r.since) || (i > 0 && near(readings[i - 1].heard, 0)),
                  `title ${r.title} at ${r.heard.toFixed(3)} s heard (${r.since.toFixed(3)} s since the previous ` +
                  `title, at ${i > 0 ? readings[i - 1].heard.toFixed(3) : "-"} s heard)`);
    });
    // The end leaves a way to watch again.
    assert.equal(await page.$eval("#overlay", (e) => e.hidden), false);
    // Its text is readable on any frame: on its own backing laid over white
    // (the last frames are nearly white), at a contrast of 4.5 or more.
    const contrast = await page.$eval("#message", (e) => {
      const rgba = (text) => (text.match(/[\d.]+/g) || []).map(Number).concat([1]).slice(0, 4);
      const style = getComputedStyle(e);
      const [tr, tg, tb] = rgba(style.color);
      const [br, bg, bb, ba] = rgba(style.backgroundColor);
      const over_white = [br, bg, bb].map((c) => c * ba + 255 * (1 - ba));
      const luminance = ([r, g, b]) => [r, g, b].map((c) => {
        c /= 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      }).reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
      const [a, b] = [luminance([tr, tg, tb]), luminance(over_white)].sort((x, y) => y - x);
      return { text: e.textContent, ratio: (a + 0.05) / (b + 0.05) };
    });
    assert.match(contrast.text, /The end/);
    assert.ok(contrast.ratio >= 4.5, `the end text's contrast over a white frame is ${contrast.ratio.toFixed(2)}`);
    // Where WebGL renders in software the console says so once, as a
    // warning naming the page's parameter; elsewhere it says nothing of it.
    const renderer = await page.evaluate(() => {
      const gl = document.createElement("canvas").getContext("webgl2");
      const info = gl.getExtension("WEBGL_debug_renderer_info");
      return gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER);
    });
    const hints = page.log.filter((line) => /renders in software/.test(line));
    console.log(`${engine}: WebGL renders on ${renderer}`);
    if (/llvmpipe|softpipe|swrast|Software Rasterizer|SwiftShader/.test(renderer)) {
      assert.equal(hints.length, 1, `WebGL renders on ${renderer}; the hints: ${hints.join("\n")}`);
      assert.match(hints[0], /^warn(ing)?: intro: WebGL renders in software here .*\?scale=auto/);
      assert.doesNotMatch(hints[0], /--scale|--capture/);
    } else {
      assert.deepEqual(hints, [], `WebGL renders on ${renderer}`);
      // An engine that gives a made-up name for every renderer hides whether
      // it renders in software, from the page and from this test alike.
      if (/^(Apple GPU|WebKit WebGL|Mozilla)$/.test(renderer))
        console.log(`${engine}: skipped: the software hint: the engine names its renderer "${renderer}", ` +
                    "whatever draws, so neither the page nor the test can tell software from a GPU");
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // Each frame's position beside what the engine says is at the speaker at
  // that moment, in frames since the sound's start. A reading is the output
  // timestamp moved on to now, or the context's time less its output latency,
  // whichever is further behind (an engine whose timestamp only echoes its
  // time, or whose latency reads 0, errs ahead); it came at some moment after
  // the look before the one that first saw it, and from that look on it says
  // the speaker is at most that far on plus the time since (the latest one
  // only up to the largest step between readings: past it the engine
  // stalled). The frame is held against the least of those claims over the
  // last second of readings.
  test("the clock is at the speaker: no frame ahead of the engine's output by more than 128 samples, none at the last one's position while the output moves", async () => {
    const page = await open(browser, short_site.url);
    await until("Click to start", () => page.$eval("#message", (e) => e.textContent === "Click to start"));
    await page.evaluate(() => {
      window.speaker = [];
      const seen = [];
      // The engine's readings are taken at every frame and on a timer between
      // frames, from the click on, so that the engine's step is known as well
      // here as the page can know it. How far the speaker is behind the
      // context's time is what the engine said when the page last asked:
      // asking here as well could make Firefox's first ask, whose figure it
      // keeps, at another moment than the page's.
      let latency = 0, behind = 0;
      const latency_getter = Object.getOwnPropertyDescriptor(AudioContext.prototype, "outputLatency");
      if (latency_getter)
        Object.defineProperty(AudioContext.prototype, "outputLatency", {
          ...latency_getter,
          get() {
            // The first ask, and whether the sound was scheduled by then.
            window.first_ask ??= {time: this.currentTime, scheduled: !!Module.introPlayback};
            latency = latency_getter.get.call(this);
            behind = latency || this.baseLatency || 0;
            return latency;
          },
        });
      const stamp_of = AudioContext.prototype.getOutputTimestamp;
      if (stamp_of)
        AudioContext.prototype.getOutputTimestamp = function () {
          const now = performance.now() / 1000, stamp = stamp_of.call(this);
          if (stamp && stamp.contextTime > 0 && stamp.performanceTime > 0)
            behind = Math.max(latency || this.baseLatency || 0,
                              this.currentTime - stamp.contextTime - Math.max(0, now - stamp.performanceTime / 1000));
          return stamp;
        };
      const read = () => {
        const ctx = Module.introAudioContext;
        if (!ctx)
          return;
        const now = performance.now() / 1000;
        const at = ctx.currentTime - behind;
        // The reading came at some moment since the last look, which saw the
        // one before: it holds from that look on.
        if (!seen.length || seen[seen.length - 1][0] !== at)
          seen.push([at, looked]);
        looked = now;
      };
      let looked = performance.now() / 1000;
      setInterval(read, 4);
      let seen_at_frame = 0;
      Module.introFrames = {
        length: 0,
        push([ms, position]) {
          const playback = Module.introPlayback;
          if (!playback)
            return;
          const now = performance.now() / 1000;
          read();
          // The output moved on since the frame before.
          const moved = seen.length > seen_at_frame;
          seen_at_frame = seen.length;
          const recent = seen.filter(([, t], i) => t >= now - 1 || i === seen.length - 1);
          const step = Math.max(128 / 44100, ...recent.slice(1).map(([a], i) => Math.min(0.1, a - recent[i][0])));
          const [latest, latest_seen] = recent[recent.length - 1];
          const claim = Math.min(latest + Math.min(now - latest_seen, step), ...recent.map(([a, t]) => a + (now - t)));
          // How far the claims went back since the last frame: a clock that
          // never goes back is ahead of them by that much for a while.
          const back = speaker.length ? Math.max(0, speaker[speaker.length - 1].claim + (now - speaker[speaker.length - 1].at) - claim) : 0;
          speaker.push({position, heard: (claim - playback.t0) * 44100, moved: moved && back === 0, back: back * 44100,
                        claim, at: now});
        },
      };
    });
    await page.click("#overlay");
    await until("the end of the song", async () => (await state(page)) === "ended", 120);
    const pairs = await page.evaluate(() => speaker);
    // What the engine says of its output, for the lines below.
    const output = await page.evaluate(() => {
      const ctx = Module.introAudioContext;
      const stamp = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : null;
      return {latency: ctx.outputLatency, base: ctx.baseLatency, stamp: stamp ? stamp.contextTime : null,
              time: ctx.currentTime};
    });
    const length = await page.evaluate(() => Module.introSong.length);
    const silent = await page.evaluate(() => Module.introSilent);
    const first_ask = await page.evaluate(() => ("outputLatency" in AudioContext.prototype ? window.first_ask || null : "none"));
    assert.deepEqual(page.errors, []);
    await page.close();
    assert.equal(silent, "", "the sound output did not start");
    // Firefox's first ask may deadlock its sound thread once the stream
    // plays: the page asks as the context's time first moves, before it
    // schedules any sound.
    if (first_ask === "none") {
      console.log(`${engine}: skipped: the first ask for the output latency: the engine has no outputLatency`);
    } else {
      assert.ok(first_ask, "the page never asked for the output latency");
      assert.equal(first_ask.scheduled, false,
                   `the first ask for the output latency came with the sound scheduled, at ${first_ask.time} s`);
      console.log(`${engine}: the output latency was first asked for at ${(first_ask.time * 1000).toFixed(1)} ms ` +
                  "of the context's time");
    }
    const playing = pairs.filter(({position}) => position > 0 && position < length);
    assert.ok(playing.length >= 20, `${playing.length} playing frames`);
    const leads = playing.map(({position, heard}) => position - heard);
    const most = Math.max(...leads), least = Math.min(...leads);
    console.log(`${engine}: the picture is ${(least / 44.1).toFixed(1)} to ${(most / 44.1).toFixed(1)} ms ` +
                `ahead of the engine's output over ${playing.length} frames`);
    const echoes = output.stamp === null || Math.abs(output.stamp - output.time) < 0.001;
    console.log(`${engine}: output latency ${output.latency} s, base latency ${output.base} s, ` +
                `output timestamp ${output.stamp === null ? "none" : echoes ? "echoing the time" : "behind the time"}`);
    if (echoes)
      console.log(`${engine}: not measured: the lead against the sound itself: the engine's only word of the ` +
                  `speaker is its time less an output latency of ${(output.latency * 1000).toFixed(1)} ms`);
    // A frame may lead by a quantum, and by what the engine's readings went
    // back over the last second of frames and an eighth more: a clock that
    // never goes back runs on at an eighth of its speed until they meet it,
    // and readings that go back again before then add to how far it is ahead.
    for (let i = 0; i < playing.length; ++i) {
      const went_back = playing.slice(0, i + 1).filter((p) => p.at >= playing[i].at - 1)
        .reduce((sum, p) => sum + p.back, 0);
      assert.ok(leads[i] <= 128 + went_back * 8 / 7,
                `frame ${i} led the output by ${leads[i].toFixed(0)} samples, the readings went back ${went_back.toFixed(0)}`);
    }
    // Where the engine's output moved on since the frame before, so did the picture.
    for (let i = 1; i < playing.length; ++i)
      if (playing[i].moved && playing[i - 1].moved)
        assert.ok(playing[i].position > playing[i - 1].position,
                  `frames ${i - 1} and ${i} at ${playing[i - 1].position} and ${playing[i].position}`);
  });

  test("with no sound server at all, a short song plays to its end on a silent clock, saying so once", async () => {
    const mute = await launch(engine, "unix:" + path.join(work, "no-sound-server"));
    try {
      const page = await open(mute, short_site.url);
      await until("Click to start", () => page.$eval("#message", (e) => e.textContent === "Click to start"));
      // Each frame with the context's time as it was drawn.
      await page.evaluate(() => {
        const frames = Module.introFrames = [];
        frames.push = (frame) => Array.prototype.push.call(frames, [...frame, Module.introAudioContext.currentTime]);
      });
      await page.click("#overlay");
      await until("the presentation to play", async () => (await state(page)) === "playing", 60);
      const silent = await page.evaluate(() => Module.introSilent);
      const note = await page.$eval("#note", (e) => (e.hidden ? "" : e.textContent));
      await until("the end of the song", async () => (await state(page)) === "ended", 60);
      const frames = await page.evaluate(() => Module.introFrames);
      const length = await page.evaluate(() => Module.introSong.length);
      assert.deepEqual(page.errors, []);
      const told = page.log.filter((line) => /no sound/.test(line));
      if (silent) {
        // Said once on the page and once in the console, as a warning.
        assert.match(note, /^No sound: .*keeps time silently/);
        assert.equal(told.length, 1, told.join("\n"));
        assert.match(told[0], /^warn(ing)?: mp3player: no sound: .*silently/);
      } else {
        // The engine runs a context of its own without a device.
        assert.equal(note, "");
        assert.deepEqual(told, []);
      }
      // The clock ran the song's length by the clock that keeps time: the
      // page's own where it plays silently, else the engine's context (which,
      // with no device, may run slower than the page's clock on a busy
      // machine, and the sound with it). From the first frame past the start
      // to the last, the positions moved as far as that clock did, within a
      // frame either way.
      const playing = frames.filter(([, position]) => position > 0);
      assert.ok(playing.length >= 5, `${playing.length} frames`);
      assert.equal(playing[playing.length - 1][1], length, "the last frame is not at the song's end");
      const [first_ms, first, first_time] = playing[0];
      const [last_ms, last, last_time] = playing[playing.length - 1];
      const moved_ms = (last - first) / 44.1;
      const frame_ms = Math.max(...playing.slice(1).map(([ms], i) => ms - playing[i][0]));
      const kept_ms = silent ? last_ms - first_ms : (last_time - first_time) * 1000;
      assert.ok(Math.abs(moved_ms - kept_ms) <= frame_ms + 5,
                `the clock moved ${moved_ms.toFixed(0)} ms in ${kept_ms.toFixed(0)} ms of the ` +
                `${silent ? "page's" : "engine's"} clock (${(last_ms - first_ms).toFixed(0)} ms of the page's)`);
      console.log(`${engine} with no sound server: ${silent ? "silent clock (" + silent + ")" : "the engine's own clock"}`);
      await page.close();
    } finally {
      await mute.close();
    }
  });

  test("without a song beside the page, a picked one plays, and after the end a click plays it again", async () => {
    const page = await open(browser, bare_site.url);
    await until("the picker", () => page.$eval("#picker", (e) => !e.hidden));
    const input = await page.$("#file");
    await input.uploadFile(path.join(work, "short", song_name));
    for (const round of [1, 2]) {
      await until(`Click to start (${round})`, () => page.$eval("#message", (e) => e.textContent.includes("Click to")));
      await page.click("#overlay");
      await until(`the end (${round})`, async () => {
        const s = await state(page);
        if (s === "error")
          throw new Error("the page says: " + (await page.$eval("#message", (e) => e.textContent)));
        return s === "ended";
      });
      assert.ok(bar_of(await page.title()) >= 2.9, `round ${round} ended at ${await page.title()}`);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // A file that fails at each step after the click: the page says why, and
  // another song picked then plays. A WAV the browser decodes but the player
  // does not take; bytes no decoder takes; a start past the end of the song.
  function wav_file() {
    const file = path.join(work, "tone.wav");
    const samples = 44100, data = Buffer.alloc(44 + samples * 4);
    data.write("RIFF", 0);
    data.writeUInt32LE(36 + samples * 4, 4);
    data.write("WAVEfmt ", 8);
    data.writeUInt32LE(16, 16);
    data.writeUInt16LE(1, 20);
    data.writeUInt16LE(2, 22);
    data.writeUInt32LE(44100, 24);
    data.writeUInt32LE(44100 * 4, 28);
    data.writeUInt16LE(4, 32);
    data.writeUInt16LE(16, 34);
    data.write("data", 36);
    data.writeUInt32LE(samples * 4, 40);
    fs.writeFileSync(file, data);
    return file;
  }
  const failing_songs = [
    {name: "a WAV file", query: "", file: () => wav_file(), says: /the player cannot take this song/},
    {name: "bytes that are no song", query: "", says: /the browser cannot decode the song/,
     file: () => {
       const file = path.join(work, "noise.mp3");
       fs.writeFileSync(file, Buffer.from(Array.from({length: 4096}, (_, i) => (i * 7919) % 251)));
       return file;
     }},
    {name: "a start past the song's end", query: "?start=b10", file: () => path.join(work, "short", song_name),
     says: /could not start/},
  ];
  for (const c of failing_songs) {
    test(`after ${c.name} fails, the page starts again with another song`, async () => {
      const page = await open(browser, bare_site.url + c.query);
      await until("the picker", () => page.$eval("#picker", (e) => !e.hidden));
      const input = await page.$("#file");
      await input.uploadFile(c.file());
      await until("Click to start", () => page.$eval("#message", (e) => e.textContent === "Click to start"));
      await page.click("#overlay");
      await until("the error", async () => (await state(page)) === "error");
      assert.match(await page.$eval("#message", (e) => e.textContent), c.says);
      assert.ok(page.errors.length >= 1, "the error is not in the console");
      const errors = page.errors.length;
      // The page offers another song, and a click on it plays it.
      assert.equal(await page.$eval("#picker", (e) => !e.hidden), true, "no picker after the error");
      await input.uploadFile(path.join(work, "long", song_name));
      await until("Click to start again", async () =>
        (await state(page)) === "waiting" && page.$eval("#message", (e) => e.textContent === "Click to start"));
      await page.click("#overlay");
      await until("the presentation to play", async () => (await state(page)) === "playing");
      await until("the first bar in the title", async () => bar_of(await page.title()) > 0, 30);
      await tap(page, "Escape");
      await until("the end", async () => (await state(page)) === "ended");
      assert.equal(page.errors.length, errors, page.errors.join("\n"));
      await page.close();
    });
  }

  // The decode held until the test lets it go, so that a second song surely
  // comes while the first decodes.
  test("a song picked while another decodes replaces it: the first never plays", async () => {
    const page = await open(browser, bare_site.url);
    await until("the picker", () => page.$eval("#picker", (e) => !e.hidden));
    await page.evaluate(() => {
      const decode = AudioContext.prototype.decodeAudioData;
      window.decodes = [];
      AudioContext.prototype.decodeAudioData = function (bytes) {
        // Read before the decode takes the buffer over.
        const size = bytes.byteLength;
        const result = decode.call(this, bytes);
        let release;
        const held = new Promise((resolve) => (release = resolve));
        window.decodes.push({bytes: size, release});
        return held.then(() => result);
      };
      window.played = [];
      Module.introFrames = {length: 0, push: () => played.push(Module.introSong.length)};
    });
    const input = await page.$("#file");
    const first = path.join(work, "long", song_name), second = path.join(work, "short", song_name);
    await input.uploadFile(first);
    await until("Click to start", () => page.$eval("#message", (e) => e.textContent === "Click to start"));
    await page.click("#overlay");
    await until("the first decode", () => page.evaluate(() => decodes.length === 1));
    await input.uploadFile(second);
    // The second song is in before the first decode ends: once that ends, the
    // page decodes the second.
    await until("the second song taken in", () => page.evaluate(() => songCount === 2));
    await page.evaluate(() => decodes[0].release());
    await until("the second decode", () => page.evaluate(() => decodes.length === 2));
    await page.evaluate(() => decodes[1].release());
    await until("the end of the song", async () => (await state(page)) === "ended", 120);
    const sizes = await page.evaluate(() => decodes.map((d) => d.bytes));
    assert.deepEqual(sizes, [fs.statSync(first).size, fs.statSync(second).size]);
    const frames = Number(run(path.join(build, "tests/web/song_frames"), [second]).trim());
    const played = await page.evaluate(() => [...new Set(played)]);
    assert.deepEqual(played, [frames], "a song other than the second one played");
    assert.ok(bar_of(await page.title()) < 4, `the three-bar song ended at ${await page.title()}`);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("the browser decodes the song to the native player's frame count", async () => {
    for (const [dir, site] of [["short", short_site], ["long", long_site], ["vbr", vbr_site]]) {
      const native = Number(run(path.join(build, "tests/web/song_frames"), [path.join(work, dir, song_name)]).trim());
      const page = await click_to_start(site);
      const decoded = await page.evaluate(() => Module.introSong.length);
      console.log(`${engine}: the ${dir} song decodes to ${decoded} frames, the native player's to ${native}`);
      assert.equal(decoded, native, dir);
      await page.close();
    }
  });

  // Waits until the page has drawn n more animation frames.
  const frames_pass = (page, n) =>
    page.evaluate((count) => new Promise((resolve) => {
      const step = () => (--count <= 0 ? resolve() : requestAnimationFrame(step));
      requestAnimationFrame(step);
    }), n);

  // A key held over a few frames, as a hand presses it.
  async function tap(page, key) {
    await page.keyboard.down(key);
    await frames_pass(page, 3);
    await page.keyboard.up(key);
    await frames_pass(page, 1);
  }

  async function picture(page, name) {
    const file = path.join(work, name + ".png");
    await frames_pass(page, 3);
    await page.screenshot({path: file, clip: {x: 0, y: 0, width: 1280, height: 720}});
    return file;
  }

  test("F1 and an arrow move the picture, F2 brings the scripted one back, P logs the pose", async () => {
    const page = await click_to_start(long_site, "?start=b39");
    // Paused, the position and so the scripted picture hold still.
    await tap(page, "F5");
    await until("the pause", async () => (await page.title()).includes("paused"));
    // start=b39 started the song and the picture at bar 39.
    const paused_at = bar_of(await page.title());
    assert.ok(paused_at >= 39 && paused_at < 45, await page.title());
    const still = await picture(page, "still");
    assert.equal(psnr_of(await picture(page, "still-again"), still), Infinity, "the paused picture moved");
    await tap(page, "F1");
    await page.keyboard.down("ArrowUp");
    await frames_pass(page, 10);
    await page.keyboard.up("ArrowUp");
    const moved = await picture(page, "moved");
    assert.ok(psnr_of(moved, still) < 40, "the picture did not change with F1 and the arrow");
    await tap(page, "KeyP");
    await until("the pose in the console", () => page.log.some((line) => line.includes("--eye")));
    await tap(page, "F2");
    assert.equal(psnr_of(await picture(page, "scripted"), still), Infinity, "F2 did not bring the scripted camera back");
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // A press and its release in one task of the page: no animation frame can
  // come between them, so the presentation sees them both at its next frame.
  const quick_tap = (page, key, key_code) =>
    page.evaluate((k, code) => {
      for (const type of ["keydown", "keyup"])
        document.body.dispatchEvent(new KeyboardEvent(type, {key: k, code: k, keyCode: code, which: code, bubbles: true}));
    }, key, key_code);

  for (const c of [{key: "Pause", code: 19}, {key: "F5", code: 116}]) {
    test(`${c.key} pressed and released between two frames pauses, and again resumes`, async () => {
      const page = await click_to_start(mid_site);
      const paused = async () => (await page.title()).includes(" paused");
      await until("the first bar in the title", async () => bar_of(await page.title()) > 0, 30);
      await quick_tap(page, c.key, c.code);
      await until("the pause", paused, 30);
      // The title shows the bar of the frame before it, and the pause holds
      // the position read as the key is taken, which the frame after shows:
      // from two frames on the title shows the held bar.
      await frames_pass(page, 3);
      const held_at = bar_of(await page.title());
      await page.evaluate(() => (Module.introFrames = []));
      await frames_pass(page, 10);
      assert.ok(await paused(), await page.title());
      assert.equal(bar_of(await page.title()), held_at, "the bar moved while paused");
      const positions = await page.evaluate(() => Module.introFrames.map(([, position]) => position));
      assert.ok(positions.length >= 5 && positions.every((p) => p === positions[0]),
                `the position moved while paused: ${positions.join(" ")}`);
      await quick_tap(page, c.key, c.code);
      await until("the resume", async () => !(await paused()), 30);
      await until("the bar moving on", async () => bar_of(await page.title()) > held_at, 30);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }

  // What the first Esc does in fullscreen is the browser's: the engine
  // either hands it to the page, which ends the presentation and leaves
  // fullscreen, or keeps it to leave fullscreen itself, and a second Esc ends.
  const escs_in_fullscreen = {chromium: 1, firefox: 2, webkit: 2};
  test(escs_in_fullscreen[engine] === 1 ? "in fullscreen, one Esc ends the presentation and leaves fullscreen" :
       "in fullscreen, the first Esc leaves fullscreen and a second ends the presentation", async () => {
    const page = await click_to_start(mid_site);
    const look = () => page.evaluate(() => ({state: document.documentElement.dataset.state,
                                             fullscreen: !!document.fullscreenElement}));
    await tap(page, "F11");
    await until("fullscreen", async () => (await look()).fullscreen, 30);
    await tap(page, "Escape");
    await until("the first Esc to act", async () => {
      const now = await look();
      return now.state !== "playing" || !now.fullscreen;
    }, 30);
    const first = await look();
    console.log(`${engine}: the first Esc in fullscreen: ${first.state}, ${first.fullscreen ? "" : "not "}fullscreen`);
    assert.equal(first.fullscreen, false, "the first Esc left fullscreen");
    if (escs_in_fullscreen[engine] === 1) {
      await until("the end", async () => (await look()).state === "ended", 30);
    } else {
      assert.equal(first.state, "playing", "the engine kept the first Esc to itself");
      await tap(page, "Escape");
      await until("the end", async () => (await look()).state === "ended", 30);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("Esc ends the presentation", async () => {
    const page = await click_to_start(mid_site);
    await tap(page, "Escape");
    await until("the end", async () => (await state(page)) === "ended");
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}
