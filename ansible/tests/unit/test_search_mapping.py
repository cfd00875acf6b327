# The search module: the mapping from vyrctl's search document, and the port counts from its read
# documents (captured in the lab, fixtures/).
from conftest import fixture_text
from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl import parse_documents
from ansible_collections.vyrconfig.sx1900.plugins.modules import search


def doc(name):
    return parse_documents(fixture_text(name))[0]


def test_modules_of_a_search():
    assert search.modules_from_search(doc("search-mixed")) == [
        dict(mac="02:77:01:01:00:00", ip="10.77.1.11", name="VYR-H1", firmware_version=2002, configurable=True,
             ports=None, shared_ip=False),
        dict(mac="02:77:01:03:00:00", ip="10.77.1.13", name="VYR-H3", firmware_version=2002, configurable=True,
             ports=None, shared_ip=False),
        dict(mac="02:77:01:02:00:00", ip="10.77.1.12", name="VYR-H2", firmware_version=2001, configurable=False,
             ports=None, shared_ip=False),
    ]


def test_a_fleet_out_of_the_carton_shares_one_address():
    modules = search.modules_from_search(doc("search-factory-fleet"))
    assert [(m["mac"], m["ip"], m["shared_ip"]) for m in modules] == [
        ("02:00:00:00:00:0%d" % n, "192.168.0.7", True) for n in (1, 2, 3, 4, 5)]


def test_no_module_answered():
    assert search.modules_from_search(doc("search-none")) == []


def test_port_counts_from_a_read_where_one_module_refused():
    modules = search.modules_from_search(doc("search-mixed"))
    failures = search.add_port_counts(modules, parse_documents(fixture_text("read-fleet-one-refused")))
    assert [(m["mac"], m["ports"], m.get("ports_msg")) for m in modules] == [
        ("02:77:01:01:00:00", 2, None),
        ("02:77:01:03:00:00", None, "read settings: 02 77 01 03 00 00 refused the user name or password"),
        ("02:77:01:02:00:00", 2, None),
    ]
    assert failures == ["02:77:01:03:00:00: read settings: 02 77 01 03 00 00 refused the user name or password"]


def test_port_counts_three_ports_and_a_single_read():
    modules = search.modules_from_search(doc("search-mixed"))
    search.add_port_counts(modules, parse_documents(fixture_text("read-fleet-three-ports")))
    assert [m["ports"] for m in modules] == [None, 3, None]
    modules = search.modules_from_search(doc("search-factory-fleet"))
    search.add_port_counts(modules, parse_documents(fixture_text("read-one")))
    assert [m["ports"] for m in modules] == [2, None, None, None, None]


def test_port_counts_when_the_read_failed_as_a_whole():
    modules = search.modules_from_search(doc("search-three"))[:1]
    failures = search.add_port_counts(modules, parse_documents(fixture_text("error-read-refused")))
    assert modules[0]["ports"] is None
    assert modules[0]["ports_msg"] == failures[0] == (
        "read settings: 02 77 01 03 00 00 refused the user name or password (give them with --user and "
        "--password, or VYR_USER and VYR_PASSWORD)")


def test_a_mac_that_answered_from_two_addresses_is_marked_and_named():
    found = doc("search-conflict")
    modules = search.modules_from_search(found)
    assert [(m["mac"], m["ip"], m.get("conflict")) for m in modules] == [
        ("02:77:01:01:00:00", "10.77.1.13", ["10.77.1.13", "10.77.1.11"]),
        ("02:77:01:02:00:00", "10.77.1.12", None),
    ]
    conflicts = search.conflicts_from_search(found)
    assert conflicts == [dict(mac="02:77:01:01:00:00", addresses=["10.77.1.13", "10.77.1.11"])]
    assert search.conflict_message(conflicts) == (
        "1 MAC(s) answered from more than one address, so nothing is sent to them: "
        "02:77:01:01:00:00 at 10.77.1.13 and 10.77.1.11")
    assert search.conflicts_from_search(doc("search-three")) == []
