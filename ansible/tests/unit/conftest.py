# Lets the tests import the collection by its full name (ansible_collections.vyrconfig.sx1900...),
# as Ansible does, straight from the checkout: a temporary collections tree whose
# vyrconfig/sx1900 is a link to this collection's folder.
import os
import sys
import tempfile

_COLLECTION_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
_TREE = tempfile.mkdtemp(prefix="vyr-collections-")
os.makedirs(os.path.join(_TREE, "ansible_collections", "vyrconfig"))
os.symlink(_COLLECTION_ROOT, os.path.join(_TREE, "ansible_collections", "vyrconfig", "sx1900"))
sys.path.insert(0, _TREE)
sys.dont_write_bytecode = True


def pytest_unconfigure(config):
    os.unlink(os.path.join(_TREE, "ansible_collections", "vyrconfig", "sx1900"))
    for sub in ("ansible_collections/vyrconfig", "ansible_collections", ""):
        os.rmdir(os.path.join(_TREE, sub))


FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def fixture_text(name):
    """vyrctl's output of a lab run, as captured (see fixtures/README.md)."""
    with open(os.path.join(FIXTURES, name + ".json")) as f:
        return f.read()


def vyrctl_run(name, rc, cmd=("vyrctl",), stderr=""):
    """A VyrctlRun as run_vyrctl would return it for that output and exit code."""
    from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl import VyrctlRun, parse_documents

    text = fixture_text(name)
    return VyrctlRun(rc, parse_documents(text), text, stderr, list(cmd))
