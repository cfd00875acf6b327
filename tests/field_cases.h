#pragma once
// One table of typed values for the settings fields, run through both shells: the window (type the
// text into the field's edit, press the form's save button) and `vyrctl set FIELD=VALUE`. Both check
// with the client's field table, so a row must come out the same in each: accepted with the value that
// goes out, or refused with the same reason and nothing sent.
#include <ostream>

namespace vyr::test {

struct FieldCase {
    const char* name;
    const char* field;   // the field's name on vyrctl's command line ("LocalPort0"); ports 0 and 1 only
    const char* typed;   // UTF-8
    const char* sent;    // accepted: the value as it goes out (UTF-8); nullptr: refused
    const char* refusal; // refused: the reason vyrctl gives (the window names the field)
};

inline void PrintTo(const FieldCase& row, std::ostream* os) {
    *os << row.name;
}

inline constexpr FieldCase FieldCases[] = {
    // Addresses: four numbers from 0 to 255. The settings block would keep 300 modulo 256 (44): a
    // wrong address reported as stored, so it is refused.
    {"ip_part_above_255", "StaticIP", "10.77.1.300", nullptr, "StaticIP: '10.77.1.300' is not an IPv4 address"},
    {"ip_leading_zeros", "StaticIP", "010.077.001.005", "10.77.1.5", nullptr},
    {"ip_letter_o", "SubnetMask", "255.255.255.O", nullptr, "SubnetMask: '255.255.255.O' is not an IPv4 address"},
    {"ip_five_parts", "GatewayIP", "1.2.3.4.5", nullptr, "GatewayIP: '1.2.3.4.5' is not an IPv4 address"},
    {"ip_three_parts", "GatewayIP", "10.0.1", nullptr, "GatewayIP: '10.0.1' is not an IPv4 address"},
    {"ip_empty", "StaticIP", "", nullptr, "StaticIP: '' is not an IPv4 address"},
    {"ip_spaces_around", "GatewayIP", " 10.77.1.1 ", "10.77.1.1", nullptr},
    // Port numbers: 0 to 65535; the block would keep 70000 as 4464.
    {"local_port_70000", "LocalPort0", "70000", nullptr, "LocalPort0: '70000' is not a port number (0-65535)"},
    {"local_port_65535", "LocalPort1", "65535", "65535", nullptr},
    {"remote_port_0", "RemotePort0", "0", "0", nullptr},
    {"http_port_80a", "HTTPServerPort", "80a", nullptr, "HTTPServerPort: '80a' is not a port number (0-65535)"},
    {"upnp_port_65536_plus_80", "LocationURLPort", "65616", nullptr,
     "LocationURLPort: '65616' is not a port number (0-65535)"},
    {"upnp_port_empty", "LocationURLPort", "", nullptr, "LocationURLPort: '' is not a port number (0-65535)"},
    // Numbers with a range of their own.
    {"id_65535", "Id", "65535", "65535", nullptr},
    {"id_65536", "Id", "65536", nullptr, "Id: '65536' is not a number from 0 to 65535"},
    {"id_type_3", "IdType", "3", "3", nullptr},
    {"id_type_4", "IdType", "4", nullptr, "IdType: '4' is not a number from 0 to 3"},
    {"server_count_0", "TCPSvrCount1", "0", nullptr, "TCPSvrCount1: '0' is not a number from 1 to 8"},
    {"server_count_8", "TCPSvrCount0", "8", "8", nullptr},
    {"pack_time_255", "UARTTime0", "255", "255", nullptr},
    {"pack_time_300", "UARTTime1", "300", nullptr, "UARTTime1: '300' is not a number from 0 to 255"},
    {"pack_length_1023", "UARTLength0", "1023", "1023", nullptr},
    {"pack_length_1024", "UARTLength1", "1024", nullptr, "UARTLength1: '1024' is not a number from 0 to 1023"},
    {"pack_length_minus_1", "UARTLength0", "-1", nullptr, "UARTLength0: '-1' is not a number from 0 to 1023"},
    // Texts, counted in bytes of code page 936: a Chinese character takes two.
    {"name_16_bytes", "ModName", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", nullptr},
    {"name_17_bytes", "ModName", "ABCDEFGHIJKLMNOPQ", nullptr, "ModName: 'ABCDEFGHIJKLMNOPQ' is longer than 16 bytes"},
    {"name_8_chinese", "ModName", "一二三四五六七八", "一二三四五六七八", nullptr},
    {"name_9_chinese", "ModName", "一二三四五六七八九", nullptr,
     "ModName: '一二三四五六七八九' is longer than 16 bytes"},
    {"name_outside_gbk", "ModName", "Pump\xF0\x9F\x98\x80", nullptr, "has characters outside code page 936 (GBK)"},
    {"user_6_bytes", "username", "admin1", "admin1", nullptr},
    {"password_7_bytes", "password", "secret9", nullptr, "password: the value is longer than 6 bytes"},
    {"remote_30_bytes", "RemoteIP1", "abcdefghijklmnopqrstuvwxyz.com", "abcdefghijklmnopqrstuvwxyz.com", nullptr},
    {"remote_31_bytes", "RemoteIP0", "abcdefghijklmnopqrstuvwxyz1.com", nullptr,
     "RemoteIP0: 'abcdefghijklmnopqrstuvwxyz1.com' is longer than 30 bytes"},
    // The user MAC: 12 hexadecimal digits, separated by spaces, colons or hyphens or not at all.
    {"mac_colons", "UserMAC", "00:1a:2b:3c:4d:5e", "00 1A 2B 3C 4D 5E", nullptr},
    {"mac_all_f", "UserMAC", "FFFFFFFFFFFF", "FF FF FF FF FF FF", nullptr},
    {"mac_11_digits", "UserMAC", "00 11 22 33 44 5", nullptr, "UserMAC: '00 11 22 33 44 5' is not a MAC address"},
};

} // namespace vyr::test
