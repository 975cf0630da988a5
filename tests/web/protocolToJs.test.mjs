// The generator of the web console's command form: what it takes from the protocol reference,
// what it passes over, and that a reference without commands stops the build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

const here = dirname(fileURLToPath(import.meta.url));
const generator = join(here, "..", "..", "tools", "kuvctl", "web", "protocolToJs.mjs");

function generate(markdownPath) {
    const out = join(mkdtempSync(join(tmpdir(), "kuv-protocol-")), "protocol.js");
    execFileSync(process.execPath, [generator, markdownPath, out]);
    const sandbox = { window: {} };
    vm.runInNewContext(readFileSync(out, "utf8"), sandbox);
    // Copied out of the page's realm, so that its arrays compare as arrays of this one.
    return JSON.parse(JSON.stringify(sandbox.window.kuvProtocol));
}

test("commands and reports with their fields, help, examples and other tables", () => {
    const protocol = generate(join(here, "fixtures", "protocol.md"));
    assert.deepEqual(protocol.commands.map((c) => c.name), ["join", "pick"]);
    const join_ = protocol.commands[0];
    assert.equal(join_.help, 'Joins a meeting. Reported as "joinSdk".');
    assert.deepEqual(join_.notes, ["A second paragraph, kept as a note."]);
    assert.deepEqual(join_.fields, [
        { name: "wndName", kind: "text", help: "the window, with a code span" },
        { name: "audio", kind: "int", help: "1 on, 2 off" },
        { name: "video", kind: "int", help: "1 on, 2 off" },
    ]);
    assert.deepEqual(join_.tables, [{ header: ["Code", "What it means"], rows: [["7", "a table before the fields, of another kind"]] }]);
    assert.deepEqual(join_.example, { type: "join", data: { wndName: "KUV Classroom", audio: 1 } });
    assert.equal(join_.dataIsArray, false);
    assert.equal(protocol.commands[1].dataIsArray, true);
    assert.deepEqual(protocol.reports.map((r) => [r.name, r.fields.map((f) => f.name)]), [["status", ["code"]]]);
    assert.deepEqual(protocol.kinds.map((k) => k.kind), ["text", "int, unsigned"]);
});

test("the project's own reference gives every command of the agent", () => {
    const protocol = generate(join(here, "..", "..", "docs", "protocol.md"));
    const names = protocol.commands.map((c) => c.name);
    for (const name of ["initAndLogin", "joinMeeting", "showUsers", "setPopUsers", "startRecord", "quitKuv"]) {
        assert.ok(names.includes(name), name);
    }
    const showUsers = protocol.commands.find((c) => c.name === "showUsers");
    assert.equal(showUsers.dataIsArray, true);
    const login = protocol.commands.find((c) => c.name === "initAndLogin");
    assert.deepEqual(login.fields.map((f) => `${f.name}:${f.kind}`), ["token:text", "isCustom:bool", "wndName:text"]);
});

test("a reference without commands stops the build", () => {
    const dir = mkdtempSync(join(tmpdir(), "kuv-protocol-"));
    const empty = join(dir, "empty.md");
    writeFileSync(empty, "# Nothing\n\n## Commands\n\nNone yet.\n");
    const run = spawnSync(process.execPath, [generator, empty, join(dir, "out.js")]);
    assert.notEqual(run.status, 0);
    assert.match(String(run.stderr), /no "## Commands" or "## Reports" entries/);
});
