// program.ini as a file on disk may hold it: read by the INI reader and the program.ini loader; the
// loaded settings written back and read again give the same settings.
#include "core/settings/ini_file.h"
#include "core/settings/program_ini.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vyr::IniFile ini = vyr::IniFile::FromText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const QByteArray& section : ini.sectionNames())
        for (const QByteArray& key : ini.keyNames(section))
            (void)ini.readInteger(section, key, 0);
    vyr::ProgramSettings loaded;
    loaded.system = vyr::ReadSystemSection(ini, false, nullptr);
    loaded.base = vyr::ReadBaseSection(ini, nullptr);
    for (int port = 0; port < 3; ++port)
        loaded.ports[port] = vyr::ReadPortSection(ini, port);

    vyr::WriteSystemSection(loaded.system, ini, nullptr);
    vyr::WriteBaseSection(loaded.base, ini, nullptr);
    for (int port = 0; port < 3; ++port)
        vyr::WritePortSection(loaded.ports[port], port, ini);
    const vyr::IniFile again = vyr::IniFile::FromText(ini.text());
    vyr::ProgramSettings reloaded;
    reloaded.system = vyr::ReadSystemSection(again, false, nullptr);
    reloaded.base = vyr::ReadBaseSection(again, nullptr);
    for (int port = 0; port < 3; ++port)
        reloaded.ports[port] = vyr::ReadPortSection(again, port);
    // Values are single lines: what a write cuts at a line break reads back as written.
    if (!(reloaded == loaded))
        std::abort();
    return 0;
}
