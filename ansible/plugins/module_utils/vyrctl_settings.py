# -*- coding: utf-8 -*-
# The settings module's pure parts: the profile and targets files vyrctl apply reads, its command
# line, and the mapping from its apply and read documents to the task's result. No Ansible imports:
# the unit tests call these with literal documents.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import csv
import io
import json

from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl import (
    failure_summary,
    fleet_result,
    format_mac,
)

# The serial port fields, by vyrctl set's name without the port digit (BaudRate1 = BaudRate of
# port 1). The profile file puts them in section [PortN]; every other field goes to [Base].
PORT_FIELDS = (
    "BaudRate", "P", "D", "S", "FlowControl", "LocalPort", "RemotePort", "WorkMode", "TCPSvrCount",
    "TCPStyle", "ModbusTCP", "RemoteIP", "UARTTime", "UARTLength", "RFC2217",
)
_PORT_FIELDS_FOLDED = dict((name.lower(), name) for name in PORT_FIELDS)
PORT_DIGITS = "012"


class SettingsInputError(ValueError):
    """An option value that cannot become vyrctl's input; the message says which and why."""


def field_text(name, value, where):
    """A field's value as vyrctl reads it in a file: booleans as 1/0, numbers in decimal."""
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, (int, float)):
        return "%d" % value if float(value).is_integer() else str(value)
    if isinstance(value, (dict, list)) or value is None:
        raise SettingsInputError("%s: %s needs a single value, not %r" % (where, name, value))
    text = str(value)
    if "\n" in text or "\r" in text or "\0" in text:
        raise SettingsInputError("%s: %s holds a line break" % (where, name))
    return text


def profile_section(name):
    """The profile file's section and key of a field named as vyrctl set names it.

    "BaudRate1" -> ("Port1", "BaudRate"), "Port1.TCPStyle" -> ("Port1", "TCPStyle"),
    "StaticIP" -> ("Base", "StaticIP"). vyrctl checks the names; a wrong one fails before anything
    is sent."""
    if "." in name:
        section, key = name.split(".", 1)
        return section, key
    if len(name) > 1 and name[-1] in PORT_DIGITS and name[:-1].lower() in _PORT_FIELDS_FOLDED:
        return "Port" + name[-1], _PORT_FIELDS_FOLDED[name[:-1].lower()]
    return "Base", name


def ini_value(text):
    """A value as the profile file holds it: quoted when the reader would trim or unquote it."""
    if text and (text[0] in " \t" or text[-1] in " \t" or (len(text) >= 2 and text[0] in "\"'" and text[-1] == text[0])):
        return '"%s"' % text
    return text


def profile_ini(profile):
    """The profile file (bytes, code page 936 as vyrctl reads it) of a dict of fields.

    Sections in the order Base, Port0, Port1, Port2, then any other a Section.Key name gave."""
    if not profile:
        raise SettingsInputError("profile: vyrctl apply needs at least one field in the profile")
    sections = {}
    for name, value in profile.items():
        section, key = profile_section(str(name))
        sections.setdefault(section, []).append((key, field_text(name, value, "profile")))
    order = ["Base", "Port0", "Port1", "Port2"]
    names = [s for s in order if s in sections] + [s for s in sections if s not in order]
    lines = ["; written by vyrconfig.sx1900.settings: the fields every module gets"]
    for section in names:
        lines.append("[%s]" % section)
        lines += ["%s=%s" % (key, ini_value(text)) for key, text in sections[section]]
    try:
        return ("\n".join(lines) + "\n").encode("gbk")
    except UnicodeEncodeError as error:
        raise SettingsInputError("profile: a value holds a character that code page 936 lacks (%s)" % error)


def _mac_of(row, where):
    for key, value in row.items():
        if str(key).lower() == "mac":
            mac = format_mac(value)
            if len(mac) != 17:
                raise SettingsInputError("%s: '%s' is not a MAC address" % (where, value))
            return mac
    raise SettingsInputError("%s: no mac" % where)


def read_targets_csv(text):
    """The rows of a targets file: (columns without MAC, [(mac, {column: cell})]), as vyrctl reads it:
    a header row with a MAC column, lines starting with # and blank lines left out."""
    lines = [line for line in text.splitlines() if line.strip() and not line.strip().startswith("#")]
    if not lines:
        raise SettingsInputError("targets_csv: the file is empty: a header with a MAC column is needed")
    table = list(csv.reader(lines, skipinitialspace=True))
    header = [cell.strip() for cell in table[0]]
    if not any(cell.lower() == "mac" for cell in header):
        raise SettingsInputError("targets_csv: the header has no MAC column")
    rows = []
    for number, cells in enumerate(table[1:], start=2):
        row = dict(zip(header, [cell.strip() for cell in cells]))
        mac = _mac_of(row, "targets_csv, row %d" % number)
        if mac in [m for m, _ in rows]:
            raise SettingsInputError("targets_csv, row %d: MAC %s is listed twice" % (number, mac))
        rows.append((mac, dict((k, v) for k, v in row.items() if k.lower() != "mac")))
    return [c for c in header if c.lower() != "mac"], rows


def targets_rows(modules, csv_text=None):
    """The targets of the run: the rows of a targets file (csv_text) with the modules option's values
    laid over them (a module's value wins for a field both name; names compared without case), then
    the modules the file lacks. Returns (columns, [(mac, {column: text})])."""
    columns, rows = read_targets_csv(csv_text) if csv_text is not None else ([], [])
    folded = dict((c.lower(), c) for c in columns)
    cells_by_mac = dict(rows)
    order = [mac for mac, _ in rows]
    seen = set()
    for index, module in enumerate(modules or []):
        where = "modules[%d]" % index
        if not isinstance(module, dict):
            raise SettingsInputError("%s: a dict with mac and the module's fields is needed" % where)
        mac = _mac_of(module, where)
        if mac in seen:
            raise SettingsInputError("%s: MAC %s is listed twice" % (where, mac))
        seen.add(mac)
        if mac not in cells_by_mac:
            order.append(mac)
        cells = cells_by_mac.setdefault(mac, {})
        for name, value in module.items():
            if str(name).lower() == "mac":
                continue
            column = folded.setdefault(str(name).lower(), str(name))
            if column not in columns:
                columns.append(column)
            cells[column] = "" if value is None else field_text(name, value, "%s (%s)" % (where, mac))
    return columns, [(mac, cells_by_mac[mac]) for mac in order]


def targets_csv(columns, rows):
    """The targets file (text, UTF-8 as vyrctl reads it) of the rows: MAC first, an empty cell where a
    module leaves a field to the profile."""
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(["MAC"] + list(columns))
    for mac, cells in rows:
        writer.writerow([mac] + [cells.get(column, "") for column in columns])
    return out.getvalue()


def apply_args(profile_path, targets_path=None, check=False, store=False, reset=False, jobs=None):
    """vyrctl apply's arguments (run_vyrctl adds --json and the common options).

    Check mode sends nothing, so it leaves out --store and --reset (vyrctl refuses them together).
    Without targets every module that answers the search gets the profile (--all)."""
    args = ["apply", profile_path]
    args += ["--targets", targets_path] if targets_path else ["--all"]
    if check:
        args.append("--check")
    else:
        args += ["--store"] if store else []
        args += ["--reset"] if reset else []
    if jobs:
        args += ["--jobs", str(jobs)]
    return args + ["--yes"]


def field_name(change):
    """A change's field as vyrctl set names it: port fields carry their port's digit (BaudRate0)."""
    if change.get("port") is not None:
        return "%s%d" % (change["field"], change["port"])
    return change["field"]


def relabel(text, labels):
    """Replaces the temporary files' paths in a message with what the user gave."""
    for path, label in (labels or {}).items():
        text = text.replace(path, label)
    return text


def apply_module_result(entry, check, labels=None):
    """One module's result of an apply document.

    changed: a block was sent (outcome "changed"), or would be in check mode ("would change"), or
    a failure came after the blocks were chosen outside check mode (some may have been sent)."""
    result = fleet_result(entry)
    result["old_ip"] = entry.get("oldIp", "")
    result["changes"] = [
        dict(field=field_name(c), before=c.get("before"), after=c.get("after")) for c in entry.get("changes") or []
    ]
    outcome = result["outcome"]
    result["changed"] = outcome in ("changed", "would change") or (
        outcome == "failed" and not check and bool(result["changes"]))
    if "msg" in result:
        result["msg"] = relabel(result["msg"], labels)
    return result


def _shown(value):
    if isinstance(value, str):
        return value if value else '""'
    return json.dumps(value)


def module_diff(result):
    """The diff of one module: its changed fields before and after, one "MAC field: value" line each."""
    mac = result["mac"] or result.get("ip", "?")
    before = "".join("%s %s: %s\n" % (mac, c["field"], _shown(c["before"])) for c in result["changes"])
    after = "".join("%s %s: %s\n" % (mac, c["field"], _shown(c["after"])) for c in result["changes"])
    return dict(
        before=before,
        after=after,
        before_header="%s (%s)" % (mac, result.get("old_ip") or result.get("ip")),
        after_header="%s (%s)" % (mac, result.get("ip")),
    )


def outcome_counts(results):
    counts = {}
    for result in results:
        counts[result["outcome"] or "unknown"] = counts.get(result["outcome"] or "unknown", 0) + 1
    return counts


def merged_result(run, check, want_diff, labels=None):
    """The task result of an apply run: every module's result, changed, failed with a message that
    names how many modules failed (or vyrctl's own message when it failed before any module), and
    with want_diff a diff per module that changed."""
    doc = run.doc if run.doc and run.doc.get("document") == "apply" else None
    results = [apply_module_result(entry, check, labels) for entry in (doc or {}).get("modules") or []]
    result = dict(
        changed=any(r["changed"] for r in results),
        modules=results,
        outcomes=outcome_counts(results),
        rc=run.rc,
        cmd=run.cmd,
    )
    message = failure_summary(results, run)
    if message is None and doc is None:
        message = "vyrctl apply printed no apply document (exit code %d)" % run.rc
    if message is not None:
        result["failed"] = True
        result["msg"] = relabel(message, labels)
    if want_diff:
        result["diff"] = [module_diff(r) for r in results if r["changed"] and r["changes"]]
    return result


def flat_fields(settings):
    """A settings object as one dict keyed as vyrctl set names the fields (StaticIP, BaudRate0)."""
    fields = dict((settings or {}).get("base") or {})
    for port in (settings or {}).get("ports") or []:
        for name, value in port.items():
            if name != "port":
                fields["%s%d" % (name, port["port"])] = value
    return fields


def read_module_result(entry):
    """One module's result of a read: its settings, as vyrctl's settings object and flat."""
    result = fleet_result(entry)
    module = entry.get("module") or {}
    result["firmware_version"] = module.get("firmwareVersion")
    settings = entry.get("settings")
    if settings is not None:
        result["port_count"] = entry.get("portCount") or len(settings.get("ports") or [])
        result["settings"] = settings
        result["fields"] = flat_fields(settings)
    return result


def gathered_result(run, requested):
    """The task result of a read run (a fleet read document, a single read, or an error document for
    the one module requested). Never changed; failed when any module could not be read."""
    doc = run.doc or {}
    if doc.get("document") == "read" and "modules" in doc:
        results = [read_module_result(entry) for entry in doc["modules"]]
    elif doc.get("document") == "read":
        results = [read_module_result(dict(doc, exitCode=0, outcome="done"))]
    elif doc.get("document") == "error" and len(requested) == 1:
        error = doc.get("error") or {}
        results = [dict(mac=format_mac(requested[0]), ip="", name="", outcome="failed",
                        rc=error.get("exitCode", run.rc), failed=True, changed=False,
                        msg=error.get("message", "the read failed"))]
    else:
        results = []
    result = dict(changed=False, modules=results, outcomes=outcome_counts(results), rc=run.rc, cmd=run.cmd)
    message = failure_summary(results, run)
    if message is None and not doc:
        message = "vyrctl read printed no document (exit code %d)" % run.rc
    if message is not None:
        result["failed"] = True
        result["msg"] = message
    return result
