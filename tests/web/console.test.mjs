// kuvctl's web console end to end: the real kuvctl serving its page, the real agent against
// the simulated SDK, and Debian's Chromium driven by playwright-core (no browser download).
// ctest runs it with the programs' paths in KUV_CTL_BIN, KUV_AGENT_BIN, KUV_SOURCE_DIR and the
// folder for its pictures in KUV_WEB_OUT; the agent's port 3008 is taken, so it runs alone.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, existsSync } from "node:fs";
import { createServer } from "node:http";
import { request as httpRequest } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

const ctl = process.env.KUV_CTL_BIN;
const agentBin = process.env.KUV_AGENT_BIN;
const source = process.env.KUV_SOURCE_DIR;
const out = process.env.KUV_WEB_OUT ?? mkdtempSync(join(tmpdir(), "kuv-web-out-"));
// 36 letters and digits each, as the simulated SDK asks.
const appKey = "WEBKEY".padEnd(35, "0") + "1";
const appSecret = "WEBSECRET".padEnd(35, "0") + "2";
const loginToken = "web-login-token-4711";
const window = "KUV Classroom";
// Generous: the machine may be busy with other suites.
const waitMs = 60000;

function chromiumPath() {
    if (process.env.KUV_CHROMIUM) return process.env.KUV_CHROMIUM;
    for (const name of ["chromium", "chromium-browser"]) {
        try {
            return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
        } catch {
            // not this name
        }
    }
    throw new Error("no chromium on PATH: scripts/setup.sh installs Debian's");
}

// Waits for a condition; a program given that ends meanwhile ends the wait with what it said.
async function waitFor(what, check, ms = waitMs, program = null) {
    const end = Date.now() + ms;
    for (;;) {
        const value = await check();
        if (value) return value;
        if (program && program.child.exitCode !== null) {
            throw new Error(`${what}: kuvctl ended with ${program.child.exitCode}:\n${program.errors}`);
        }
        if (Date.now() > end) throw new Error(`not within ${ms} ms: ${what}${program ? `\n${program.errors}` : ""}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// Nothing here draws with OpenGL. Qt's GLX integration would load the system's GL driver,
// which is unloaded at exit still holding allocations that the sanitizer build's leak check
// reports from an unknown module, where no suppression can match them.
const qtEnv = { QT_XCB_GL_INTEGRATION: process.env.QT_XCB_GL_INTEGRATION ?? "none" };

// A program this test started, its output gathered line by line, ended by its own pid.
class Program {
    constructor(command, args, options) {
        this.lines = [];
        this.errors = "";
        this.child = spawn(command, args, {
            stdio: ["pipe", "pipe", "pipe"],
            ...options,
            env: { ...process.env, ...qtEnv, ...options.env },
        });
        let rest = "";
        this.child.stdout.on("data", (chunk) => {
            const parts = (rest + chunk).split("\n");
            rest = parts.pop();
            this.lines.push(...parts);
        });
        this.child.stderr.on("data", (chunk) => (this.errors += chunk));
        this.exited = new Promise((resolve) => this.child.on("exit", (code) => resolve(code)));
    }
    stop() {
        if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill("SIGTERM");
        return this.exited;
    }
}

function folder(name) {
    const dir = mkdtempSync(join(tmpdir(), `kuv-web-${name}-`));
    mkdirSync(join(dir, "home", "Documents", "KUVLog"), { recursive: true });
    mkdirSync(join(dir, "screenshots"));
    mkdirSync(join(dir, "recording"));
    mkdirSync(join(dir, "pictures"));
    return dir;
}

async function startKuvctl(dir, args) {
    const kuvctl = new Program(ctl, args, { cwd: dir });
    await waitFor("kuvctl listening", () => kuvctl.lines.some((l) => l.includes('"listening"')));
    const web = args.includes("--web")
        ? await waitFor("the console's address", () => {
            const line = kuvctl.lines.find((l) => l.includes('"webConsole"'));
            return line && JSON.parse(line).url;
        })
        : null;
    return { kuvctl, url: web };
}

function startAgent(dir, scenario) {
    return new Program(agentBin, [], {
        cwd: dir,
        env: {
            ...process.env,
            HOME: join(dir, "home"),
            XDG_CONFIG_HOME: join(dir, "home", ".config"),
            KUV_APP_KEY: appKey,
            KUV_APP_SECRET: appSecret,
            KUVSIM_SCENARIO: join(source, "examples", "scenarios", scenario),
            KUVSIM_TRACE: join(dir, "sdk-trace.jsonl"),
        },
    });
}

let browser;
before(async () => {
    const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync"];
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    browser = await chromium.launch({ executablePath: chromiumPath(), headless: true, args });
});
after(async () => {
    await browser?.close();
});

// Opens the console; frames keeps every text the page got from kuvctl.
async function openConsole(url) {
    const page = await browser.newPage({ viewport: { width: 1400, height: 860 } });
    const frames = [];
    page.on("websocket", (ws) => ws.on("framereceived", (frame) => frames.push(String(frame.payload))));
    await page.goto(url);
    await page.waitForSelector("#page.on", { timeout: waitMs });
    return { page, frames };
}

async function chooseCommand(page, name) {
    await page.selectOption("#command", name);
}

async function chainStates(page) {
    return page.$$eval("#chain li", (items) => items.map((li) => `${li.dataset.step}:${li.dataset.state}`));
}

test("the console follows a session sent from its form, keeps secrets off the page and saves a replayable script",
    async () => {
        const dir = folder("form");
        const { kuvctl, url } = await startKuvctl(dir, ["--web", "0", "--window", window]);
        const agent = startAgent(dir, "lesson.json");
        try {
            const { page, frames } = await openConsole(url);
            await waitFor("the agent's link shown", () => page.$("#link[data-connected=true]"));

            await chooseCommand(page, "initAndLogin");
            await page.fill('[data-field="token"]', loginToken);
            await page.check('[data-field="isCustom"]');
            await page.fill('[data-field="wndName"]', window);
            assert.ok(!(await page.textContent("#commandPreview")).includes(loginToken));
            await page.click("#sendCommand");
            await waitFor("the start-up chain green", async () =>
                (await chainStates(page)).every((s) => s.endsWith(":ok")));

            // The preview is a moving picture: its source changes from picture to picture.
            await chooseCommand(page, "settingDevice");
            await page.fill('[data-field="settingInfo"]', "");
            await page.click("#sendCommand");
            const first = await waitFor("a first preview picture", async () =>
                page.$eval("#preview img", (img) => img.src.startsWith("data:image/png") && img.src));
            await waitFor("another preview picture", async () =>
                (await page.$eval("#preview img", (img) => img.src)) !== first);
            const size = await page.$eval("#preview img", (img) => img.naturalWidth);
            assert.ok(size > 0, "the picture decodes");
            await chooseCommand(page, "closeSetting");
            await page.click("#sendCommand");

            await chooseCommand(page, "showUsers");
            await page.fill('[data-field="data"]', JSON.stringify([{ phone: "13900000001" }, { phone: "13900000002" }]));
            await page.click("#sendCommand");
            await waitFor("the sent showUsers and its report in the list", async () =>
                page.$('#messages li[data-dir="send"][data-type="showUsers"] ~ li[data-dir="recv"][data-type="showUsers"]'));
            assert.deepEqual(await page.$$eval("#slots li", (items) => items.map((li) => li.textContent)),
                ["13900000002 (window 0), not shown", "13900000001 (window 1), not shown"]);

            // Filter and search narrow the list.
            await page.selectOption("#typeFilter", "showUsers");
            const shown = await page.$$eval("#messages li:not(.filtered)", (items) => items.map((li) => li.dataset.type));
            assert.ok(shown.length >= 2 && shown.every((t) => t === "showUsers"), String(shown));
            await page.selectOption("#typeFilter", "");
            await page.fill("#search", "initresult");
            const found = await page.$$eval("#messages li:not(.filtered)", (items) => items.map((li) => li.textContent));
            assert.equal(found.length, 1, String(found));
            await page.fill("#search", "");

            // A script file chosen in the page plays through kuvctl; a bad one is refused.
            const played = join(dir, "stop-record.jsonl");
            writeFileSync(played, '{"send": {"type": "stopRecord"}}\n' +
                '{"expect": {"type": "statusCb", "status": "stopRecord", "code": 0}}\n');
            await page.setInputFiles("#scriptFile", played);
            await page.click("#playScript");
            await waitFor("the played script passed", () => page.$('#script[data-state="passed"]'));
            assert.equal(await page.textContent("#recording"), "stopped");
            const bad = join(dir, "bad.jsonl");
            writeFileSync(bad, '{"send": {"type": "hello"}}\n{"timout": 5}\n');
            await page.setInputFiles("#scriptFile", bad);
            await page.click("#playScript");
            await waitFor("the bad script refused", () => page.$('#script[data-state="refused"]'));
            assert.match(await page.textContent("#notice"), /line 2: no step/);

            await page.click("#saveSession");
            const saved = await waitFor("the saved script's name", async () => {
                const m = /session saved as (\S+):/.exec(await page.textContent("#notice"));
                return m && m[1];
            });
            await chooseCommand(page, "quitKuv");
            await page.click("#sendCommand");
            await agent.exited;
            await waitFor("the link shown as lost", () => page.$("#link[data-connected=false]"));

            // Neither the token nor the application secret ever reached the page.
            const everything = frames.join("\n") + (await page.content());
            assert.ok(frames.some((f) => f.includes("initAndLogin")), "the login went by");
            assert.ok(!everything.includes(loginToken), "the login token reached the page");
            assert.ok(!everything.includes(appSecret), "the application secret reached the page");
            await page.close();
            await kuvctl.stop();

            // The saved session replays with kuvctl --script against a new agent.
            const script = readFileSync(saved, "utf8");
            assert.ok(script.includes(loginToken), "the saved script carries the real token, to replay");
            assert.match(script, /"send":\{"data":\[\{"phone":"13900000001"\}/);
            const replayDir = folder("replay");
            const replay = await startKuvctl(replayDir, ["--window", window, "--script", saved]);
            const replayAgent = startAgent(replayDir, "lesson.json");
            const code = await replay.kuvctl.exited;
            await replayAgent.stop();
            assert.equal(code, 0, `the replay failed:\n${replay.kuvctl.errors}`);
        } finally {
            await agent.stop();
            await kuvctl.stop();
        }
    });

test("the console during the demo lesson, with a screenshot", async () => {
    const dir = folder("demo");
    const { kuvctl, url } = await startKuvctl(dir, ["--web", "0", "--window", window,
        "--window-geometry", "960x540+100+100", "--save-images", "pictures", "--script",
        join(source, "examples", "class.jsonl")]);
    const agent = startAgent(dir, "lesson.json");
    try {
        const { page } = await openConsole(url);
        // The lesson's own steps wait up to 30 s each; the longest wait here spans several.
        await waitFor("the start-up chain green", async () =>
            (await chainStates(page)).every((s) => s.endsWith(":ok")), waitMs, kuvctl);
        await waitFor("preview pictures", async () =>
            Number(await page.$eval("#preview", (p) => p.dataset.frames)) >= 2, waitMs, kuvctl);
        await waitFor("the pupil's share in the share dialog", () => page.$('#share[data-show="true"]'),
            3 * waitMs, kuvctl);
        assert.equal((await page.$$("#slots li")).length, 4);
        assert.equal(await page.textContent("#recording"), "recording");
        mkdirSync(out, { recursive: true });
        const picture = join(out, "console-demo.png");
        await page.screenshot({ path: picture });
        assert.ok(existsSync(picture));
        const code = await kuvctl.exited;
        assert.equal(code, 0, `the lesson failed:\n${kuvctl.errors}`);
        await page.close();
    } finally {
        await agent.stop();
        await kuvctl.stop();
    }
});

// One raw request to the console; the answer's status line.
function rawStatus(url, path, headers) {
    const { port } = new URL(url);
    return new Promise((resolve, reject) => {
        const req = httpRequest({ host: "127.0.0.1", port, path, headers, setHost: false });
        req.on("response", (res) => {
            res.resume();
            resolve(res.statusCode);
        });
        req.on("upgrade", (res, socket) => {
            socket.destroy();
            resolve(res.statusCode);
        });
        req.on("error", reject);
        req.end();
    });
}

test("the console answers only its own address and its own page", async () => {
    const dir = folder("origin");
    const { kuvctl, url } = await startKuvctl(dir, ["--web", "0"]);
    const port = new URL(url).port;
    const own = `127.0.0.1:${port}`;
    const upgrade = { Connection: "Upgrade", Upgrade: "websocket", "Sec-WebSocket-Version": "13",
        "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==" };
    const cases = [
        { name: "the page at its own address", path: "/", headers: { Host: own }, status: 200 },
        { name: "the page by the name localhost", path: "/", headers: { Host: `localhost:${port}` }, status: 200 },
        { name: "another host name (a rebound name)", path: "/", headers: { Host: `evil.example:${port}` }, status: 403 },
        { name: "no Host at all", path: "/", headers: {}, status: 403 },
        { name: "its own address on another port", path: "/", headers: { Host: "127.0.0.1:1" }, status: 403 },
        { name: "a request from another site's page", path: "/", headers: { Host: own, Origin: "http://evil.example" }, status: 403 },
        { name: "an unknown path", path: "/etc/passwd", headers: { Host: own }, status: 404 },
        { name: "a head larger than any request of its page", path: "/", headers: { Host: own, "X-Big": "a".repeat(20000) }, status: 431 },
        { name: "its WebSocket from its own page", path: "/ws", headers: { Host: own, Origin: `http://${own}`, ...upgrade }, status: 101 },
        { name: "its WebSocket from another site's page", path: "/ws", headers: { Host: own, Origin: "http://evil.example", ...upgrade }, status: 403 },
        { name: "its WebSocket from a page on another local port", path: "/ws", headers: { Host: own, Origin: "http://127.0.0.1:1", ...upgrade }, status: 403 },
        { name: "its WebSocket without an Origin", path: "/ws", headers: { Host: own, ...upgrade }, status: 403 },
        { name: "its WebSocket under another host name", path: "/ws", headers: { Host: `evil.example:${port}`, Origin: `http://evil.example:${port}`, ...upgrade }, status: 403 },
    ];
    // A page of another origin in the browser cannot open the console's WebSocket either.
    const other = createServer((req, res) => {
        res.setHeader("Content-Type", "text/html");
        res.end(`<script>
            const ws = new WebSocket("ws://127.0.0.1:${port}/ws");
            ws.onopen = () => { document.title = "opened"; };
            ws.onerror = () => { document.title = "refused"; };
        </script>`);
    });
    await new Promise((resolve) => other.listen(0, "127.0.0.1", resolve));
    try {
        for (const c of cases) {
            assert.equal(await rawStatus(url, c.path, c.headers), c.status, c.name);
        }
        const page = await browser.newPage();
        await page.goto(`http://127.0.0.1:${other.address().port}/`);
        await waitFor("the other page's WebSocket ended", async () => (await page.title()) !== "");
        assert.equal(await page.title(), "refused");
        await page.close();
    } finally {
        other.close();
        await kuvctl.stop();
    }
});
