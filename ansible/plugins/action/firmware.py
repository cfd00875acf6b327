# -*- coding: utf-8 -*-
# The firmware module's controller side: copies the image `src` to a temporary file on the site
# host, runs the module with `image` set to it, and removes the temporary folder whatever happens.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible.errors import AnsibleError
from ansible.module_utils.common.text.converters import to_text
from ansible.plugins.action import ActionBase


class ActionModule(ActionBase):
    TRANSFERS_FILES = True

    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars)
        del tmp
        args = dict(self._task.args)
        src = args.pop('src', None)
        try:
            if src is not None:
                if args.get('image'):
                    return dict(result, failed=True, msg='give src (on the controller) or image (on the site '
                                                         'host), not both')
                try:
                    local = self._find_needle('files', src)
                except AnsibleError as error:
                    return dict(result, failed=True, msg=to_text(error))
                if not self._play_context.check_mode:
                    # Check mode sends nothing to the modules, so the image stays where it is.
                    tmpdir = self._connection._shell.tmpdir
                    remote = self._connection._shell.join_path(tmpdir, 'firmware.bin')
                    self._transfer_file(local, remote)
                    self._fixup_perms2((tmpdir, remote))
                    args['image'] = remote
            result.update(self._execute_module(module_args=args, task_vars=task_vars))
            return result
        finally:
            self._remove_tmp_path(self._connection._shell.tmpdir)
