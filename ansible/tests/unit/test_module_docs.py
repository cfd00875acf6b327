# The documentation of search and settings against what the modules accept: every option documented
# with the type, default, choices and elements of the argument options (the common ones through the
# doc fragment), and every example's arguments known. ansible-test's validate-modules would check
# this, but it needs a download to set itself up.
import pytest
import yaml

from ansible_collections.vyrconfig.sx1900.plugins.doc_fragments.vyrctl import ModuleDocFragment
from ansible_collections.vyrconfig.sx1900.plugins.modules import search, settings

MODULES = {"search": search, "settings": settings}


def documented_options(module):
    doc = yaml.safe_load(module.DOCUMENTATION)
    assert doc["extends_documentation_fragment"] == ["vyrconfig.sx1900.vyrctl"]
    options = dict(yaml.safe_load(ModuleDocFragment.DOCUMENTATION)["options"])
    options.update(doc["options"])
    return options


@pytest.mark.parametrize("name", sorted(MODULES))
def test_options_documented_as_accepted(name):
    module = MODULES[name]
    documented = documented_options(module)
    options = module.argument_spec()
    assert sorted(documented) == sorted(options)
    for option, accepted in options.items():
        shown = documented[option]
        assert (shown.get("type", "str"), shown.get("default"), shown.get("choices"), shown.get("elements")) == (
            accepted.get("type", "str"), accepted.get("default"), accepted.get("choices"), accepted.get("elements")
        ), option
    assert options["password"]["no_log"] is True


@pytest.mark.parametrize("name", sorted(MODULES))
def test_examples_use_only_known_options(name):
    module = MODULES[name]
    fqcn = "vyrconfig.sx1900." + name
    tasks = [task for task in yaml.safe_load(module.EXAMPLES) if fqcn in task]
    assert tasks
    for task in tasks:
        assert set(task[fqcn] or {}) <= set(module.argument_spec()), task["name"]


@pytest.mark.parametrize("name", sorted(MODULES))
def test_return_and_documentation_parse(name):
    module = MODULES[name]
    assert yaml.safe_load(module.DOCUMENTATION)["module"] == name
    assert "modules" in yaml.safe_load(module.RETURN)
