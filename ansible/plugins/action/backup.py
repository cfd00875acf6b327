# -*- coding: utf-8 -*-
# The backup module's controller side: runs the module on the site host, then keeps each module's
# file text as DEST/<inventory_hostname>/<MAC>.ini, writing only what is new or different.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import os

from ansible.module_utils.common.text.converters import to_text
from ansible.plugins.action import ActionBase

from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_backup import backup_change, backup_path
from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_backup_files import (
    read_existing,
    write_atomically,
)
from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_fleet import fleet_verdict


class ActionModule(ActionBase):

    def run(self, tmp=None, task_vars=None):
        task_vars = task_vars or {}
        result = super(ActionModule, self).run(tmp, task_vars)
        del tmp
        args = dict(self._task.args)
        dest = args.pop('dest', None) or 'backups'
        if not os.path.isabs(dest):
            dest = self._loader.path_dwim(dest)
        host = task_vars.get('inventory_hostname') or self._play_context.remote_addr
        module_result = self._execute_module(module_args=args, task_vars=task_vars)
        result.update(module_result)
        if 'modules' not in module_result or module_result.get('failed'):
            return result
        diffs = []
        try:
            for entry in result['modules']:
                content = entry.pop('content', None)
                if content is None:
                    continue
                path = backup_path(dest, host, entry['mac'])
                old = read_existing(path)
                decision = backup_change(old, content)
                entry.update(dest=path, backup=decision, changed=decision != 'unchanged')
                if decision == 'unchanged':
                    continue
                if self._task.diff:
                    diffs.append(dict(before_header=path, after_header=path, before=old or '', after=content))
                if not self._play_context.check_mode:
                    write_atomically(path, content)
        except (IOError, OSError) as error:
            result.update(failed=True, msg='cannot write the backup on the controller: %s' % to_text(error))
            return result
        changed, failure = fleet_verdict(result['modules'])
        result.pop('failure', None)
        result['changed'] = changed
        if diffs:
            result['diff'] = diffs
        if failure:
            result.update(failed=True, msg=failure)
        else:
            result['msg'] = '%d module(s) backed up into %s, %d file(s) %s' % (
                len(result['modules']), os.path.join(dest, host), sum(1 for m in result['modules'] if m['changed']),
                'to write' if self._play_context.check_mode else 'written')
        return result
