// Turns the protocol reference (docs/protocol.md) into the web console's protocol.js, so the
// console's command form and its help are the reference's own and never differ from it.
//   node protocolToJs.mjs docs/protocol.md protocol.js
// Every "### `name`" under "## Commands" or "## Reports" becomes an entry: its first paragraph
// as help, its first table whose first column is "Field" or "Member" as fields, its other
// tables as they stand, and its first JSON example. Sections, headings and tables added later
// are taken the same way or passed over; a reference without commands or reports stops the
// build.
import { readFileSync, writeFileSync } from "node:fs";

const [input, output] = process.argv.slice(2);
if (!input || !output) {
    console.error("usage: node protocolToJs.mjs PROTOCOL.md OUTPUT.js");
    process.exit(2);
}

const plain = (text) => text.replace(/`/g, "").replace(/\*\*/g, "").trim();

function cells(line) {
    const inner = line.trim().replace(/^\|/, "").replace(/\|$/, "");
    return inner.split("|").map((cell) => cell.trim());
}

function parse(markdown) {
    const sections = { commands: [], reports: [] };
    const kinds = [];
    let group = null;
    let entry = null;
    let table = null;
    let inCode = false;
    let code = [];
    let paragraph = [];
    let tablesOutside = [];

    const endParagraph = () => {
        if (entry && paragraph.length && !entry.help) {
            entry.help = plain(paragraph.join(" "));
        } else if (entry && paragraph.length) {
            entry.notes.push(plain(paragraph.join(" ")));
        }
        paragraph = [];
    };
    const endTable = () => {
        if (table) {
            (entry ? entry.tables : tablesOutside).push(table);
        }
        table = null;
    };

    for (const line of markdown.split(/\r?\n/)) {
        if (line.startsWith("```")) {
            if (inCode) {
                if (entry && !entry.example) {
                    entry.example = code.join("\n");
                }
                code = [];
            } else {
                endParagraph();
                endTable();
            }
            inCode = !inCode;
            continue;
        }
        if (inCode) {
            code.push(line);
            continue;
        }
        const h2 = /^## (.*)$/.exec(line);
        // Only a heading that names a message in backticks begins an entry.
        const h3 = /^### `([^`]+)`\s*$/.exec(line) ?? (/^###/.test(line) ? [line, null] : null);
        if (h2 || h3) {
            endParagraph();
            endTable();
            if (h2) {
                const title = plain(h2[1]).toLowerCase();
                group = title === "commands" ? "commands" : title === "reports" ? "reports" : null;
                entry = null;
            } else {
                entry = group && h3[1] ? { name: h3[1], help: "", notes: [], tables: [], example: "" } : null;
                if (entry) {
                    sections[group].push(entry);
                }
            }
            continue;
        }
        if (line.trim().startsWith("|")) {
            endParagraph();
            const row = cells(line);
            if (!table) {
                table = { header: row.map(plain), rows: [] };
            } else if (!row.every((cell) => /^:?-+:?$/.test(cell))) {
                table.rows.push(row.map(plain));
            }
            continue;
        }
        endTable();
        if (line.trim() === "") {
            endParagraph();
        } else {
            paragraph.push(line.trim());
        }
    }
    endParagraph();
    endTable();

    // The table of field kinds ("Kind | Read as | ...") explains the form's inputs.
    for (const t of tablesOutside) {
        if (t.header[0].toLowerCase() === "kind") {
            for (const row of t.rows) {
                kinds.push({ kind: row[0], readAs: row[1] ?? "", missing: row[2] ?? "", other: row[3] ?? "" });
            }
        }
    }
    return { sections, kinds };
}

// The first table naming fields or members gives them, one per name (a row may name several).
function fieldsOf(entry) {
    const index = entry.tables.findIndex((t) => ["field", "member"].includes(t.header[0].toLowerCase()));
    if (index < 0) {
        return { fields: [], tables: entry.tables };
    }
    const fields = [];
    for (const row of entry.tables[index].rows) {
        for (const name of row[0].split(",").map((n) => n.trim()).filter(Boolean)) {
            fields.push({ name, kind: row[1] ?? "", help: row.slice(2).join(" ") });
        }
    }
    return { fields, tables: entry.tables.filter((_, i) => i !== index) };
}

function exampleOf(entry) {
    try {
        return entry.example ? JSON.parse(entry.example) : null;
    } catch {
        return null;
    }
}

const { sections, kinds } = parse(readFileSync(input, "utf8"));
const shape = (entry) => {
    const { fields, tables } = fieldsOf(entry);
    const example = exampleOf(entry);
    return {
        name: entry.name,
        help: entry.help,
        notes: entry.notes,
        fields,
        tables,
        example,
        // "showUsers" and "setPopUsers" carry an array, which their example shows.
        dataIsArray: Array.isArray(example?.data),
    };
};
const protocol = {
    commands: sections.commands.map(shape),
    reports: sections.reports.map(shape),
    kinds,
};
if (protocol.commands.length === 0 || protocol.reports.length === 0) {
    console.error(`protocolToJs: ${input}: no "## Commands" or "## Reports" entries found`);
    process.exit(1);
}
writeFileSync(
    output,
    "// Generated from docs/protocol.md by tools/kuvctl/web/protocolToJs.mjs: do not edit.\n" +
        `window.kuvProtocol = ${JSON.stringify(protocol, null, 1)};\n`,
);
