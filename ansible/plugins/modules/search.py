#!/usr/bin/python
# -*- coding: utf-8 -*-
# Facts about the modules on the site host's LAN: vyrctl search, then a read for the port counts.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: search
short_description: Find the VYR-SX1900-KM3 modules on the site host's LAN
description:
  - Runs C(vyrctl search --json) on the site host and returns every module that answered the
    broadcast search, as a list and as the fact C(vyr_found_modules).
  - The fact is not called C(vyr_modules) - that name holds the modules wanted, in the site host's
    host_vars, and a fact of the same name would hide them from later tasks.
  - The search reply does not carry the number of serial ports. With C(read_ports) (the default)
    the module then reads the settings of the modules found, with one
    C(vyrctl read MAC... --json) run, and takes each one's port count from it. A module that cannot
    be read (wrong password, no reply) keeps C(ports) null and says why in C(ports_msg); the task
    still succeeds, with a warning.
  - Changes nothing, so it is never C(changed), and it runs the same in check mode.
  - Fails when no module answered (vyrctl's exit code 3) or vyrctl fails; the message is vyrctl's.
version_added: 1.0.0
author: vyrconfig developers
extends_documentation_fragment:
  - vyrconfig.sx1900.vyrctl
options:
  read_ports:
    description:
      - Read each module's settings to learn its port count (2 or 3).
      - Needs the modules' user name and password; without it C(ports) is null.
    type: bool
    default: true
  jobs:
    description:
      - Modules read at once for the port counts (vyrctl's C(--jobs)); vyrctl's default is 32.
    type: int
attributes:
  check_mode:
    support: full
"""

EXAMPLES = r"""
- name: Find the modules of each site
  vyrconfig.sx1900.search:
  register: found

- name: List them
  ansible.builtin.debug:
    msg: "{{ item.mac }} {{ item.ip }} {{ item.name }} fw {{ item.firmware_version }}"
  loop: "{{ ansible_facts.vyr_found_modules }}"

- name: Fail when a module still shares its address (a fleet out of the carton)
  ansible.builtin.assert:
    that: found.modules | selectattr('shared_ip') | list | length == 0

- name: A quick search without the port counts, on another search port
  vyrconfig.sx1900.search:
    read_ports: false
    port: 1902
    timeout: 1
    vyrctl: /opt/vyrconfig/bin/vyrctl
"""

RETURN = r"""
modules:
  description: The modules that answered, in the order their replies arrived, one per MAC.
  returned: always
  type: list
  elements: dict
  contains:
    mac:
      description: Its MAC, upper-case pairs joined by colons.
      type: str
      sample: "02:77:01:01:00:00"
    ip:
      description: Its IPv4 address.
      type: str
      sample: 10.77.1.11
    name:
      description: Its device name.
      type: str
      sample: VYR-H1
    firmware_version:
      description: Its firmware version.
      type: int
      sample: 2002
    configurable:
      description: False when the firmware is below 2002 and must be upgraded before the module can
        be configured.
      type: bool
      sample: true
    ports:
      description: Its number of serial ports (2 or 3), from a read of its settings; null when
        C(read_ports) is false or the read failed.
      type: int
      sample: 2
    ports_msg:
      description: Why the port count is missing, when the read failed.
      type: str
      returned: when the read of its settings failed
      sample: read settings 02 77 01 03 00 00 refused the user name or password
    shared_ip:
      description: True when another module answered from the same IP (a fleet out of the carton);
        name such modules by MAC.
      type: bool
      sample: false
    conflict:
      description: The addresses its MAC answered from, when it answered from more than one (another
        host answers for it, so vyrctl sends it nothing); absent otherwise.
      type: list
      elements: str
      returned: when its MAC answered from two addresses
      sample: ["10.77.1.13", "10.77.1.11"]
ansible_facts:
  description: Facts for later tasks.
  returned: always
  type: dict
  contains:
    vyr_found_modules:
      description: The same list as C(modules).
      type: list
      elements: dict
conflicts:
  description: Each MAC that answered from more than one address, with those addresses. The task
    fails when there is any (vyrctl's exit code 6), and still returns every module.
  returned: always
  type: list
  elements: dict
  sample: [{"mac": "02:77:01:01:00:00", "addresses": ["10.77.1.13", "10.77.1.11"]}]
shared_ips:
  description: The addresses that more than one module holds, sorted.
  returned: always
  type: list
  elements: str
  sample: ["192.168.0.7"]
rc:
  description: vyrctl search's exit code.
  returned: always
  type: int
  sample: 0
cmd:
  description: The command lines run (never with the password).
  returned: always
  type: list
  elements: list
"""

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl import (
    common_argument_spec,
    exit_failure,
    format_mac,
    run_vyrctl,
)


def modules_from_search(doc):
    """The module list of a search document, each module with shared_ip, its conflict's addresses
    when its MAC answered from two, and no port count yet."""
    shared = set(doc.get("sharedIps") or [])
    conflicts = dict((c["mac"], c["addresses"]) for c in conflicts_from_search(doc))
    modules = []
    for m in doc.get("modules") or []:
        module = dict(
            mac=format_mac(m.get("mac")),
            ip=m.get("ip", ""),
            name=m.get("name", ""),
            firmware_version=m.get("firmwareVersion"),
            configurable=bool(m.get("configurable")),
            ports=None,
            shared_ip=m.get("ip") in shared,
        )
        if module["mac"] in conflicts:
            module["conflict"] = conflicts[module["mac"]]
        modules.append(module)
    return modules


def conflicts_from_search(doc):
    """The MACs that answered from more than one address (another host answers for them)."""
    return [dict(mac=format_mac(c.get("mac")), addresses=list(c.get("addresses") or []))
            for c in doc.get("conflicts") or []]


def conflict_message(conflicts):
    """The task's failure message for MACs that answered from two addresses."""
    return "%d MAC(s) answered from more than one address, so nothing is sent to them: %s" % (
        len(conflicts), "; ".join("%s at %s" % (c["mac"], " and ".join(c["addresses"])) for c in conflicts))


def add_port_counts(modules, read_docs):
    """Sets each module's ports from a read: a fleet read document, a single one, or an error one.

    Returns the messages of the reads that failed (the modules keep ports null and get ports_msg)."""
    by_mac = dict((m["mac"], m) for m in modules)
    failures = []
    for doc in read_docs:
        if doc.get("document") == "error":
            message = (doc.get("error") or {}).get("message", "the read failed")
            for module in modules:
                if module["ports"] is None:
                    module["ports_msg"] = message
            failures.append(message)
            continue
        entries = doc.get("modules") if "modules" in doc else [doc]
        for entry in entries:
            module = by_mac.get(format_mac((entry.get("module") or {}).get("mac")))
            if module is None:
                continue
            if entry.get("error"):
                module["ports_msg"] = entry["error"].get("message", "the read failed")
                failures.append("%s: %s" % (module["mac"], module["ports_msg"]))
                continue
            ports = (entry.get("settings") or {}).get("ports")
            module["ports"] = entry.get("portCount") or (len(ports) if ports else None)
    return failures


def argument_spec():
    options = common_argument_spec()
    options.update(read_ports=dict(type="bool", default=True), jobs=dict(type="int"))
    return options


def main():
    module = AnsibleModule(argument_spec=argument_spec(), supports_check_mode=True)

    search = run_vyrctl(module, ["search"])
    doc = search.doc if search.doc and search.doc.get("document") == "search" else None
    cmds = [search.cmd]
    conflicts = conflicts_from_search(doc) if doc is not None else []
    if (search.rc != 0 and not conflicts) or doc is None:
        message = exit_failure(search) or "vyrctl search printed no search document"
        if doc is not None and not doc.get("modules"):
            message = "no module answered the search (vyrctl exit code %d)" % search.rc
        module.fail_json(msg=message, rc=search.rc, cmd=cmds, modules=[], stderr=search.stderr)

    modules = modules_from_search(doc)
    readable = [m for m in modules if "conflict" not in m]
    if module.params["read_ports"] and readable:
        args = ["read"] + [m["mac"] for m in readable] + ["--yes"]
        if module.params["jobs"]:
            args += ["--jobs", str(module.params["jobs"])]
        read = run_vyrctl(module, args)
        cmds.append(read.cmd)
        failures = add_port_counts(modules, read.docs)
        if not read.docs:
            failures = [exit_failure(read) or "vyrctl read printed no document"]
            for m in modules:
                m["ports_msg"] = failures[0]
        if failures:
            module.warn("port counts missing for %d of %d modules: %s"
                        % (sum(1 for m in modules if m["ports"] is None), len(modules), "; ".join(failures)))

    result = dict(
        changed=False,
        modules=modules,
        conflicts=conflicts,
        shared_ips=list(doc.get("sharedIps") or []),
        ansible_facts=dict(vyr_found_modules=modules),
        rc=search.rc,
        cmd=cmds,
    )
    if conflicts:
        module.fail_json(msg=conflict_message(conflicts), **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
