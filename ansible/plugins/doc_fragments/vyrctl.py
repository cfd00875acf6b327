# -*- coding: utf-8 -*-
# The options every module of the collection takes to run vyrctl on the site host
# (common_argument_spec() in plugins/module_utils/vyrctl.py).

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r"""
options:
  vyrctl:
    description:
      - The vyrctl program on the site host, a name looked up on its PATH or a path.
      - It comes with the vyrconfig Debian package.
    type: str
    default: vyrctl
  config_dir:
    description:
      - vyrctl's settings folder on the site host (the folder holding program.ini), passed as
        C(--config-dir).
      - Without it vyrctl uses its own default (the program's folder when it holds program.ini,
        else C(~/.config/vyrconfig) of the remote user).
    type: path
  port:
    description:
      - The search port where the modules listen and answer (C(--port)); vyrctl's default is
        SearchPort of program.ini, else 1901.
    type: int
  timeout:
    description:
      - Seconds to wait for a reply, and how long a search listens (C(--timeout)); vyrctl's default
        is 3.
    type: float
  user:
    description:
      - The user name the frames carry. Reaches vyrctl as C($VYR_USER), never on its command line.
      - Without it vyrctl takes C($VYR_USER) of the site host, else UserName of program.ini, else
        C(admin).
    type: str
  password:
    description:
      - The password the frames carry. Reaches vyrctl as C($VYR_PASSWORD), never on its command
        line, and never appears in results or logs (no_log). A vault-encrypted value works.
      - Without it vyrctl takes C($VYR_PASSWORD) of the module's environment on the site host (for
        instance set with the play's C(environment) keyword), else Password of program.ini, else the
        modules' default.
    type: str
requirements:
  - vyrctl (the vyrconfig Debian package) on the site host
notes:
  - The module runs on the site host, whose LAN holds the VYR-SX1900-KM3 modules; vyrctl's search
    is a broadcast and does not cross routers.
"""
