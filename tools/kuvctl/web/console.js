// kuvctl's web console: shows the link that kuvctl serves, live, and sends what the user asks
// for through kuvctl. Everything arrives over the console's own WebSocket; the login token and
// the application secret are masked by kuvctl before they get here.
"use strict";

const protocol = window.kuvProtocol;
const $ = (id) => document.getElementById(id);
const maxRows = 3000;
const chainSteps = ["initSdk", "initResult", "authSdk", "authResult", "loginSdk", "loginResult", "initSettingSdk"];

// When a status report arms the agent's exit, read from the reference's status table.
const statusRules = (() => {
    const rules = {};
    const statusCb = protocol.reports.find((r) => r.name === "statusCb");
    const table = statusCb?.tables.find((t) => t.header[0] === "status");
    for (const row of table?.rows ?? []) {
        const when = row[row.length - 1];
        let test = () => false;
        let m;
        if ((m = /code ≠ (-?\d+)/.exec(when))) {
            const v = Number(m[1]);
            test = (code) => code !== v;
        } else if ((m = /code > (-?\d+)/.exec(when))) {
            const v = Number(m[1]);
            test = (code) => code > v;
        } else if ((m = /code is ([-\d, or]+)/.exec(when))) {
            const values = m[1].split(/,|or/).map((s) => s.trim()).filter(Boolean).map(Number);
            test = (code) => values.includes(code);
        }
        rules[row[0]] = test;
    }
    return rules;
})();

// --- the page's link to kuvctl ---------------------------------------------------------------

let socket = null;
function connect() {
    socket = new WebSocket(`ws://${location.host}/ws`);
    socket.onopen = () => setBadge($("page"), "page: live", "on");
    socket.onclose = () => {
        setBadge($("page"), "page: lost, retrying", "off");
        setTimeout(connect, 1000);
    };
    socket.onmessage = (event) => onEvent(JSON.parse(event.data));
}

function request(object) {
    if (!socket || socket.readyState !== WebSocket.OPEN) {
        notice("the page is not connected to kuvctl");
        return;
    }
    socket.send(JSON.stringify(object));
}

function setBadge(element, text, state) {
    element.textContent = text;
    element.classList.toggle("on", state === "on");
    element.classList.toggle("off", state === "off");
}

function notice(text) {
    $("notice").textContent = text;
}

function onEvent(event) {
    switch (event.kind) {
    case "welcome":
        $("messages").replaceChildren();
        resetState();
        for (const entry of event.history) {
            onMessage(entry);
        }
        break;
    case "msg":
        onMessage(event);
        break;
    case "link":
        onLink(event);
        break;
    case "script":
        onScript(event);
        break;
    case "saved":
        notice(`session saved as ${event.path}: replay it with kuvctl --script`);
        break;
    case "error":
        notice(event.text);
        break;
    }
}

function onLink(event) {
    const link = $("link");
    link.dataset.connected = String(event.connected);
    setBadge(link, event.connected ? `agent: connected (${event.peer})` : "agent: not connected",
        event.connected ? "on" : "off");
    addRow({ time: event.time, dir: "", type: event.connected ? "connected" : "disconnected",
        body: event.connected ? event.peer : "", classes: ["event"] });
}

function onScript(event) {
    const element = $("script");
    element.dataset.state = event.state;
    const name = event.name ? ` ${event.name}` : "";
    element.textContent = event.state === "none" ? "script: none" : `script${name}: ${event.state}`;
    if (event.reason) {
        notice(`script refused: ${event.reason}`);
    } else if (event.state === "failed") {
        notice("the script failed: kuvctl's standard error tells which line and what came instead");
    }
}

// --- what the messages tell -------------------------------------------------------------------

const state = {};
function resetState() {
    state.heartbeats = { recv: 0, send: 0 };
    state.frames = 0;
    state.types = new Set();
    $("typeFilter").replaceChildren($("typeFilter").options[0]);
    $("chain").replaceChildren(...chainSteps.map((step) => {
        const li = document.createElement("li");
        li.dataset.step = step;
        li.dataset.state = "none";
        li.textContent = step;
        return li;
    }));
}

function kindOf(msg, dir) {
    const type = msg?.type;
    if (type === "hello") return "heartbeat";
    if (dir === "send") return "command";
    if (type === "statusCb" || type === "errInfo" || type === "mediaStatus") return "status";
    if (["showUser", "showUsers", "popUsers"].includes(type)) return "roster";
    if (["devicesList", "imageBase64Str"].includes(type)) return "device";
    if (type === "showShareDlg") return "share";
    if (type === "startRecordIsSuc") return "record";
    return "other";
}

function isFailure(msg) {
    if (msg.type === "errInfo") return true;
    if (msg.type === "startRecordIsSuc") return msg.isSuc !== true;
    if (msg.type !== "statusCb") return false;
    if (["startShare", "stopShare"].includes(msg.status)) return msg.code !== 0;
    return armsExit(msg) && msg.status !== "meetingResult";
}

function armsExit(msg) {
    return msg.type === "statusCb" && (statusRules[msg.status]?.(msg.code) ?? false);
}

function onMessage(entry) {
    let msg = null;
    try {
        msg = JSON.parse(entry.text);
    } catch {
        msg = null;
    }
    const isObject = msg !== null && typeof msg === "object" && !Array.isArray(msg);
    const type = isObject ? String(msg.type ?? "(no type)") : "(not JSON)";
    const classes = [kindOf(isObject ? msg : null, entry.dir)];
    if (isObject && entry.dir === "recv") {
        if (isFailure(msg)) classes.push("fail");
        if (armsExit(msg)) classes.push("arms");
        onReport(msg, entry);
    }
    if (isObject && entry.dir === "send" && msg.type === "initAndLogin") {
        resetChain();
    }
    if (type === "hello") {
        state.heartbeats[entry.dir] += 1;
        $("heartbeat").textContent = `heartbeats: ${state.heartbeats.recv} from the agent, ` +
            `${state.heartbeats.send} answered, last ${entry.time.slice(11, 19)}`;
    }
    let body = isObject ? JSON.stringify(msg) : entry.text;
    if (type === "imageBase64Str") {
        body = `PNG picture, ${String(msg.data ?? "").length} characters of Base64`;
    } else if (body.length > 2000) {
        body = `${body.slice(0, 2000)}… (${body.length} characters)`;
    }
    const label = type === "statusCb" && typeof msg.status === "string" ? `statusCb ${msg.status}` : type;
    addRow({ time: entry.time, dir: entry.dir, type, label, body, classes, search: isObject ? body : entry.text });
}

function resetChain() {
    for (const li of $("chain").children) {
        li.dataset.state = "none";
        li.textContent = li.dataset.step;
    }
}

function onReport(msg, entry) {
    switch (msg.type) {
    case "statusCb":
        onStatus(msg);
        break;
    case "imageBase64Str": {
        const preview = $("preview");
        preview.querySelector("img").src = `data:image/png;base64,${msg.data}`;
        preview.classList.add("live");
        state.frames += 1;
        preview.dataset.frames = String(state.frames);
        $("previewInfo").textContent = `picture ${state.frames}, ${entry.time.slice(11, 23)}`;
        break;
    }
    case "showUsers":
        showUsers($("slots"), msg.data);
        break;
    case "popUsers":
        showUsers($("pops"), msg.data);
        break;
    case "showShareDlg":
        $("share").dataset.show = String(msg.show === true);
        $("share").textContent = msg.show ? `share dialog: shown, ${msg.phone || "unknown"} sharing` : "share dialog: hidden";
        break;
    case "startRecordIsSuc":
        $("recording").dataset.state = msg.isSuc ? "recording" : "failed";
        $("recording").textContent = msg.isSuc ? "recording" : "did not start";
        break;
    case "mediaStatus":
        $("media").textContent = `microphone ${msg.audio === 1 ? "on" : "off"}, camera ${msg.video === 1 ? "on" : "off"}`;
        break;
    }
}

function onStatus(msg) {
    const step = [...$("chain").children].find((li) => li.dataset.step === msg.status);
    if (step) {
        const done = msg.status === "loginResult" ? msg.code === 2 : msg.code === 0;
        step.dataset.state = done ? "ok" : armsExit(msg) ? "fail" : "wait";
        step.innerHTML = "";
        step.append(msg.status);
        const code = document.createElement("span");
        code.className = "code";
        code.textContent = `code ${msg.code}`;
        step.append(code);
    }
    if (msg.status === "stopRecord") {
        $("recording").dataset.state = "stopped";
        $("recording").textContent = "stopped";
    }
    if (msg.status === "startShare" || msg.status === "stopShare") {
        $("localShare").textContent = `local share: ${msg.status === "startShare" ? "started" : "stopped"} (code ${msg.code})`;
    }
}

function showUsers(list, data) {
    list.replaceChildren(...(Array.isArray(data) ? data : []).map((user) => {
        const li = document.createElement("li");
        li.textContent = `${user.phone}${user.index !== undefined ? ` (window ${user.index})` : ""}${user.show ? "" : ", not shown"}`;
        li.classList.toggle("hidden", !user.show);
        return li;
    }));
}

// --- the list of messages ---------------------------------------------------------------------

function addRow({ time, dir, type, label, body, classes, search }) {
    const li = document.createElement("li");
    li.className = classes.join(" ");
    li.dataset.dir = dir;
    li.dataset.type = type;
    li.dataset.search = (search ?? body).toLowerCase();
    for (const [cls, text] of [["time", time.slice(11, 23)], ["dir", dir === "send" ? "→" : dir === "recv" ? "←" : ""],
        ["type", label ?? type], ["body", body]]) {
        const span = document.createElement("span");
        span.className = cls;
        span.textContent = text;
        li.append(span);
    }
    const list = $("messages");
    const atBottom = list.scrollTop + list.clientHeight >= list.scrollHeight - 20;
    list.append(li);
    while (list.children.length > maxRows) {
        list.firstChild.remove();
    }
    if (!state.types.has(type) && !li.classList.contains("event")) {
        state.types.add(type);
        const option = document.createElement("option");
        option.value = option.textContent = type;
        $("typeFilter").append(option);
    }
    applyFilter(li);
    if (atBottom) list.scrollTop = list.scrollHeight;
    $("count").textContent = `(${list.children.length})`;
}

function applyFilter(li) {
    const type = $("typeFilter").value;
    const dir = $("dirFilter").value;
    const text = $("search").value.trim().toLowerCase();
    const hidden = (type && li.dataset.type !== type) || (dir && li.dataset.dir !== dir) ||
        ($("hideHeartbeats").checked && li.classList.contains("heartbeat")) ||
        ($("hidePictures").checked && li.dataset.type === "imageBase64Str" && type !== "imageBase64Str") ||
        (text && !li.dataset.search.includes(text));
    li.classList.toggle("filtered", Boolean(hidden));
}

function applyFilters() {
    for (const li of $("messages").children) applyFilter(li);
}

// --- the command form, built from the protocol reference ---------------------------------------

function inputFor(field, value) {
    const kind = field.kind.toLowerCase();
    let input;
    if (kind === "bool") {
        input = document.createElement("input");
        input.type = "checkbox";
        input.checked = value === true;
    } else if (kind === "object") {
        input = document.createElement("textarea");
        input.rows = 3;
        input.value = value === undefined ? "" : JSON.stringify(value);
    } else {
        input = document.createElement("input");
        input.type = kind === "int" || kind === "unsigned" ? "number" : field.name.toLowerCase() === "token" ? "password" : "text";
        input.value = value === undefined ? "" : String(value);
    }
    input.dataset.field = field.name;
    input.dataset.kind = kind;
    return input;
}

function buildForm() {
    const select = $("command");
    for (const command of protocol.commands) {
        const option = document.createElement("option");
        option.value = option.textContent = command.name;
        select.append(option);
    }
    select.onchange = showCommand;
    showCommand();
}

function currentCommand() {
    return protocol.commands.find((c) => c.name === $("command").value);
}

function showCommand() {
    const command = currentCommand();
    $("commandHelp").textContent = [command.help, ...command.notes].join(" ");
    const fields = $("fields");
    fields.replaceChildren();
    const example = command.example?.data;
    if (command.dataIsArray) {
        const field = { name: "data", kind: "object", help: "a JSON array, as in the reference's example" };
        fields.append(labelFor(field, "array"), inputFor(field, example ?? []));
    }
    for (const field of command.fields) {
        const kindHelp = protocol.kinds.find((k) => k.kind.split(", ").includes(field.kind));
        fields.append(labelFor(field, field.kind, kindHelp), inputFor(field, example?.[field.name]));
    }
    fields.oninput = updatePreview;
    updatePreview();
}

function labelFor(field, kind, kindHelp) {
    const label = document.createElement("label");
    label.append(field.name, " ");
    const kindSpan = document.createElement("span");
    kindSpan.className = "kind";
    kindSpan.textContent = `(${kind})`;
    if (kindHelp) kindSpan.title = `read as ${kindHelp.readAs}; missing: ${kindHelp.missing}; other types: ${kindHelp.other}`;
    label.append(kindSpan);
    const help = document.createElement("p");
    help.className = "help";
    help.textContent = field.help;
    label.append(help);
    return label;
}

function commandObject() {
    const command = currentCommand();
    const object = { type: command.name };
    const inputs = [...$("fields").querySelectorAll("[data-field]")];
    if (command.dataIsArray) {
        object.data = JSON.parse(inputs[0].value || "[]");
        return object;
    }
    if (!("data" in (command.example ?? {})) && command.fields.length === 0) {
        return object;
    }
    object.data = {};
    for (const input of inputs) {
        const kind = input.dataset.kind;
        if (kind === "bool") object.data[input.dataset.field] = input.checked;
        else if (kind === "int" || kind === "unsigned") object.data[input.dataset.field] = Number(input.value || 0);
        else if (kind === "object") {
            if (input.value.trim() !== "") object.data[input.dataset.field] = JSON.parse(input.value);
        } else object.data[input.dataset.field] = input.value;
    }
    return object;
}

function updatePreview() {
    try {
        const object = commandObject();
        if (object.data && typeof object.data.token === "string") object.data.token = "***";
        $("commandPreview").textContent = JSON.stringify(object);
        $("sendCommand").disabled = false;
    } catch (error) {
        $("commandPreview").textContent = `not JSON: ${error.message}`;
        $("sendCommand").disabled = true;
    }
}

// --- wiring -----------------------------------------------------------------------------------

function start() {
    resetState();
    buildForm();
    for (const id of ["typeFilter", "dirFilter", "hideHeartbeats", "hidePictures"]) $(id).onchange = applyFilters;
    $("search").oninput = applyFilters;
    $("commandForm").onsubmit = (event) => {
        event.preventDefault();
        request({ kind: "send", text: JSON.stringify(commandObject()) });
    };
    $("rawForm").onsubmit = (event) => {
        event.preventDefault();
        request({ kind: "send", text: $("rawText").value });
    };
    $("playForm").onsubmit = async (event) => {
        event.preventDefault();
        const file = $("scriptFile").files[0];
        if (!file) {
            notice("choose a script file first");
            return;
        }
        request({ kind: "play", name: file.name, text: await file.text() });
    };
    $("saveSession").onclick = () => request({ kind: "save" });
    connect();
}

start();
