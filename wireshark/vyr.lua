-- Wireshark dissector for the VYR-SX1900-KM3 modules: the configuration protocol on the search port
-- (UDP 1901, and the port of the "Search port" preference) and the wake-up that starts a module's boot
-- loader for a firmware upgrade (UDP 9). The upgrade's BOOTP and TFTP are Wireshark's own dissectors;
-- this plugin only hands them the TFTP data ports, which are not 69.
--
-- Every field is filterable under "vyr."; the settings fields carry the key names of program.ini
-- (vyr.StaticIP, vyr.ModName, vyr.BaudRate0 ...). Nothing here reads a byte before checking that it
-- was captured, so a short or odd datagram shows as malformed and never as a Lua error.

local vyr = Proto("vyr", "VYR module configuration")

local SEARCH_PORT = 1901
local WAKE_UP_PORT = 9
local TFTP_DATA_PORTS = { 40300, 13633 } -- the PC sends the image from 40300 to the module's 13633

local BASE_BLOCK_SIZE = 67
local PORT_BLOCK_SIZE = 63
local FRAME_HEAD_SIZE = 21 -- header, length, command, MAC, user name, password

---------------------------------------------------------------------------------------------------
-- Value names

local message_names = {
    [1] = "Search frame",
    [2] = "Command frame",
    [3] = "Search reply",
    [4] = "Status reply",
    [5] = "Check-error reply",
    [6] = "Settings reply",
    [7] = "Wake-up",
    [0] = "Unrecognised datagram",
}
local MSG = { search = 1, command = 2, search_reply = 3, status = 4, check_error = 5, settings = 6,
              wake_up = 7, unknown = 0 }

local command_names = {
    [1] = "Search",
    [2] = "Reset",
    [3] = "Read settings",
    [4] = "Store settings",
    [5] = "Set base settings",
    [6] = "Set port 0 settings",
    [7] = "Set port 1 settings",
    [8] = "Set port 2 settings",
    [10] = "Read running settings",
    [11] = "Load defaults",
}
-- Payload size of the commands that carry a settings block.
local command_payload = { [5] = BASE_BLOCK_SIZE, [6] = PORT_BLOCK_SIZE, [7] = PORT_BLOCK_SIZE, [8] = PORT_BLOCK_SIZE }

local status_names = {
    [0x4B] = "Done (ACK)",
    [0x45] = "Other error",
    [0x50] = "User name or password wrong",
}
local checksum_status_names = { [0] = "Bad", [1] = "Good" }
local addr_type_names = { [0] = "DHCP/Auto IP", [1] = "Static IP" }
local id_type_names = { [0] = "No use", [1] = "Send ID when connected", [2] = "Send ID with the data", [3] = "Both" }
local parity_names = { [1] = "NONE", [2] = "ODD", [3] = "EVEN", [4] = "MARK", [5] = "SPACE" }
local flow_names = { [1] = "None", [3] = "Hardware", [5] = "RS485" }
local work_mode_names = { [0] = "UDP", [1] = "TCP Client", [2] = "UDP Server", [3] = "TCP Server",
                          [4] = "HTTPD Client", [5] = "Web to Serial", [6] = "TCP Auto" }
local modbus_names = { [0] = "None", [1] = "Modbus-M" }
-- The low nibble of the server byte is the style's list index + 1.
local tcp_style_names = { [1] = "Transparent transmission", [2] = "As ID(No ID discard)", [3] = "As ID(No ID Broadcast)" }

---------------------------------------------------------------------------------------------------
-- Fields

local f = {}
f.message = ProtoField.uint8("vyr.message", "Message", base.DEC, message_names)
f.header = ProtoField.uint8("vyr.header", "Header", base.HEX)
f.length = ProtoField.uint8("vyr.length", "Length", base.DEC)
f.cmd = ProtoField.uint8("vyr.cmd", "Command", base.DEC, command_names)
f.mac = ProtoField.ether("vyr.mac", "MAC")
-- The credentials every command frame carries: program.ini's System keys UserName and Password.
f.UserName = ProtoField.string("vyr.UserName", "User name")
f.Password = ProtoField.string("vyr.Password", "Password")
f.checksum = ProtoField.uint8("vyr.checksum", "Checksum", base.HEX)
f.checksum_status = ProtoField.uint8("vyr.checksum.status", "Checksum status", base.DEC, checksum_status_names)
f.status = ProtoField.uint8("vyr.status", "Status", base.HEX, status_names)
f.status_letter = ProtoField.string("vyr.status.letter", "Status letter")
f.check_error = ProtoField.uint8("vyr.check_error", "Check-error code", base.HEX)
f.not_read = ProtoField.bytes("vyr.not_read", "Not interpreted")
f.trailing = ProtoField.bytes("vyr.trailing", "Bytes after the frame")

-- Search reply
f.ip = ProtoField.ipv4("vyr.ip", "IP address")
f.version = ProtoField.uint16("vyr.version", "Firmware version", base.DEC)
f.upgrade_flag1 = ProtoField.uint8("vyr.upgrade_flag1", "Upgrade flag 1", base.HEX)
f.upgrade_flag2 = ProtoField.uint8("vyr.upgrade_flag2", "Upgrade flag 2", base.HEX)
f.plain_image = ProtoField.bool("vyr.plain_image", "Upgrade image sent plain (not enciphered)")
f.name = ProtoField.string("vyr.name", "Device name")

-- Settings reply
f.ports = ProtoField.uint8("vyr.ports", "Serial ports", base.DEC)

-- Base settings block, under program.ini's Base keys
f.AddrType = ProtoField.uint8("vyr.AddrType", "Address type", base.DEC, addr_type_names, 0x80)
f.LocationURLPort = ProtoField.uint16("vyr.LocationURLPort", "UPnP port", base.DEC)
f.HTTPServerPort = ProtoField.uint16("vyr.HTTPServerPort", "HTTP server port", base.DEC)
f.StaticIP = ProtoField.ipv4("vyr.StaticIP", "Static IP")
f.GatewayIP = ProtoField.ipv4("vyr.GatewayIP", "Gateway")
f.SubnetMask = ProtoField.ipv4("vyr.SubnetMask", "Subnet mask")
f.ModName = ProtoField.string("vyr.ModName", "Device name")
f.username = ProtoField.string("vyr.username", "Module user name")
f.password = ProtoField.string("vyr.password", "Module password")
f.Id = ProtoField.uint16("vyr.Id", "Device ID", base.DEC)
f.IdType = ProtoField.uint8("vyr.IdType", "Device ID type", base.DEC, id_type_names)
f.UserMAC = ProtoField.ether("vyr.UserMAC", "User MAC")

-- Serial port settings blocks: the keys end in the port's digit, except TCPSvrCount and TCPStyle,
-- which program.ini keeps under the same name in each port's section.
local port_fields = {}
for port = 0, 2 do
    local p = {}
    p.BaudRate = ProtoField.uint32("vyr.BaudRate" .. port, "Baud rate", base.DEC)
    p.D = ProtoField.uint8("vyr.D" .. port, "Data bits", base.DEC)
    p.P = ProtoField.uint8("vyr.P" .. port, "Parity", base.DEC, parity_names)
    p.S = ProtoField.uint8("vyr.S" .. port, "Stop bits", base.DEC)
    p.FlowControl = ProtoField.uint8("vyr.FlowControl" .. port, "Flow control", base.DEC, flow_names)
    p.LocalPort = ProtoField.uint16("vyr.LocalPort" .. port, "Local port", base.DEC)
    p.RemotePort = ProtoField.uint16("vyr.RemotePort" .. port, "Remote port", base.DEC)
    p.RemoteIP = ProtoField.string("vyr.RemoteIP" .. port, "Remote address")
    p.ModbusTCP = ProtoField.uint8("vyr.ModbusTCP" .. port, "Modbus TCP", base.DEC, modbus_names, 0x04)
    p.RFC2217 = ProtoField.bool("vyr.RFC2217" .. port, "Baud rate synchronisation (RFC 2217 similar)", 8, nil, 0x08)
    p.WorkMode = ProtoField.uint8("vyr.WorkMode" .. port, "Work mode", base.DEC, work_mode_names)
    p.UARTLength = ProtoField.uint32("vyr.UARTLength" .. port, "Pack length (bytes)", base.DEC)
    p.UARTTime = ProtoField.uint8("vyr.UARTTime" .. port, "Pack time (ms)", base.DEC)
    port_fields[port] = p
    for key, field in pairs(p) do
        f[key .. port] = field
    end
end
f.TCPSvrCount = ProtoField.uint8("vyr.TCPSvrCount", "TCP server connections", base.DEC, nil, 0xF0)
f.TCPStyle = ProtoField.uint8("vyr.TCPStyle", "TCP server style", base.DEC, tcp_style_names, 0x0F)

-- Wake-up
f.wake_marker = ProtoField.bytes("vyr.wake.marker", "Marker")
f.wake_mac_copy = ProtoField.ether("vyr.wake.mac_copy", "MAC, repeated")

vyr.fields = f

local e = {
    bad_checksum = ProtoExpert.new("vyr.checksum.bad", "Bad checksum", expert.group.CHECKSUM, expert.severity.ERROR),
    malformed = ProtoExpert.new("vyr.malformed", "Malformed datagram", expert.group.MALFORMED, expert.severity.ERROR),
    unknown = ProtoExpert.new("vyr.unknown", "Unrecognised datagram", expert.group.UNDECODED, expert.severity.WARN),
    cut = ProtoExpert.new("vyr.cut", "Datagram cut by the capture's snapshot length", expert.group.UNDECODED,
                          expert.severity.WARN),
    status = ProtoExpert.new("vyr.status.error", "The module reports an error", expert.group.RESPONSE_CODE,
                             expert.severity.WARN),
    wake_mac = ProtoExpert.new("vyr.wake.mac_differs", "The MAC copies differ", expert.group.MALFORMED,
                               expert.severity.ERROR),
}
vyr.experts = e

---------------------------------------------------------------------------------------------------
-- Preferences

vyr.prefs.search_port = Pref.uint("Search port", SEARCH_PORT,
    "A further UDP port to decode as the configuration protocol (port 1901 always is)")
vyr.prefs.show_passwords = Pref.bool("Show passwords", false,
    "Show the passwords of command frames and settings blocks; otherwise they show as ******")

---------------------------------------------------------------------------------------------------
-- Helpers. All take the captured length into account: a field that lies beyond it is left out.

local function fits(tvb, offset, width)
    return offset >= 0 and width >= 0 and offset + width <= tvb:len()
end

local function add(tree, field, tvb, offset, width)
    if not fits(tvb, offset, width) then return nil end
    return tree:add(field, tvb(offset, width))
end

local function add_le(tree, field, tvb, offset, width)
    if not fits(tvb, offset, width) then return nil end
    return tree:add_le(field, tvb(offset, width))
end

-- Texts are byte strings in the modules' code page (GBK, which GB18030 contains), 0-filled to the
-- field's width or filling it whole. Wireshark decodes them: the tree items through
-- add_packet_field (the value ends at the first zero byte), the summaries through stringz.
local function text_length(tvb, offset, width)
    local n = 0
    while n < width and tvb(offset + n, 1):uint() ~= 0 do
        n = n + 1
    end
    return n
end

-- Drops a UTF-8 sequence cut short at the end of a text.
local function whole_characters(text)
    local i = #text
    while i > 0 and text:byte(i) >= 0x80 and text:byte(i) < 0xC0 do
        i = i - 1
    end
    if i == 0 then return text end
    local lead = text:byte(i)
    local need = lead >= 0xF0 and 4 or lead >= 0xE0 and 3 or lead >= 0xC0 and 2 or 1
    if #text - i + 1 < need then return text:sub(1, i - 1) end
    return text
end

local function fixed_text(tvb, offset, width)
    local n = text_length(tvb, offset, width)
    if n == 0 then return "" end
    if n < width then
        return tvb(offset, n + 1):stringz(ENC_GB18030)
    end
    -- No terminating zero: string() gives at most as many bytes as the field has, so a text with
    -- two-byte characters (three in UTF-8) comes back cut; the summaries then end in an ellipsis,
    -- the field's tree item shows it whole.
    local text = tvb(offset, width):string(ENC_GB18030)
    for i = 0, width - 1 do
        if tvb(offset + i, 1):uint() >= 0x80 then
            return whole_characters(text) .. "\226\128\166" -- an ellipsis
        end
    end
    return text
end

local function add_text(tree, field, tvb, offset, width, masked)
    if not fits(tvb, offset, width) then return nil end
    if masked and text_length(tvb, offset, width) > 0 and not vyr.prefs.show_passwords then
        return tree:add(field, tvb(offset, width), string.rep("*", 6))
    end
    return tree:add_packet_field(field, tvb(offset, width), ENC_GB18030)
end

-- A MAC as the programs show it: upper-case hex pairs separated by spaces.
local function mac_text(tvb, offset)
    local parts = {}
    for i = 0, 5 do
        parts[#parts + 1] = string.format("%02X", tvb(offset + i, 1):uint())
    end
    return table.concat(parts, " ")
end

local function malformed(tree, pinfo, text)
    tree:add_proto_expert_info(e.malformed, text)
    pinfo.cols.info:append(" [Malformed: " .. text .. "]")
end

---------------------------------------------------------------------------------------------------
-- Settings blocks

-- The blocks are decoded only when the datagram holds them whole.
local function dissect_base_block(tvb, tree, offset)
    local t = tree:add(vyr, tvb(offset, BASE_BLOCK_SIZE))
    t:set_text(string.format("Base settings: \"%s\", %s", fixed_text(tvb, offset + 21, 16),
        tostring(tvb(offset + 9, 4):le_ipv4())))
    add(t, f.not_read, tvb, offset, 3)
    add(t, f.AddrType, tvb, offset + 3, 1)
    add_le(t, f.LocationURLPort, tvb, offset + 4, 2)
    add_le(t, f.HTTPServerPort, tvb, offset + 6, 2)
    add(t, f.not_read, tvb, offset + 8, 1)
    -- The block keeps its addresses last octet first.
    add_le(t, f.StaticIP, tvb, offset + 9, 4)
    add_le(t, f.GatewayIP, tvb, offset + 13, 4)
    add_le(t, f.SubnetMask, tvb, offset + 17, 4)
    add_text(t, f.ModName, tvb, offset + 21, 16)
    add_text(t, f.username, tvb, offset + 37, 6)
    add_text(t, f.password, tvb, offset + 43, 6, true)
    add(t, f.not_read, tvb, offset + 49, 1)
    add_le(t, f.Id, tvb, offset + 50, 2)
    add(t, f.IdType, tvb, offset + 52, 1)
    add(t, f.UserMAC, tvb, offset + 53, 6)
    add(t, f.not_read, tvb, offset + 59, 8)
end

local function dissect_port_block(tvb, tree, offset, port)
    local p = port_fields[port]
    local t = tree:add(vyr, tvb(offset, PORT_BLOCK_SIZE))
    local mode = tvb(offset + 51, 1):uint()
    t:set_text(string.format("Port %d settings: %d baud, %s", port, tvb(offset, 4):le_uint(),
        work_mode_names[mode] or string.format("work mode %d", mode)))
    add_le(t, p.BaudRate, tvb, offset, 4)
    add(t, p.D, tvb, offset + 4, 1)
    add(t, p.P, tvb, offset + 5, 1)
    add(t, p.S, tvb, offset + 6, 1)
    add(t, p.FlowControl, tvb, offset + 7, 1)
    add(t, f.not_read, tvb, offset + 8, 4)
    add_le(t, p.LocalPort, tvb, offset + 12, 2)
    add_le(t, p.RemotePort, tvb, offset + 14, 2)
    add_text(t, p.RemoteIP, tvb, offset + 16, 30)
    add(t, f.not_read, tvb, offset + 46, 4)
    add(t, p.ModbusTCP, tvb, offset + 50, 1)
    add(t, p.RFC2217, tvb, offset + 50, 1)
    add(t, p.WorkMode, tvb, offset + 51, 1)
    add_le(t, p.UARTLength, tvb, offset + 52, 4)
    add(t, p.UARTTime, tvb, offset + 56, 1)
    add(t, f.not_read, tvb, offset + 57, 1)
    add(t, f.TCPSvrCount, tvb, offset + 58, 1)
    add(t, f.TCPStyle, tvb, offset + 58, 1)
    add(t, f.not_read, tvb, offset + 59, 4)
end

---------------------------------------------------------------------------------------------------
-- Datagram shapes of the search port

local function generated(tree, field, tvb, value)
    tree:add(field, tvb(0, 0), value):set_generated()
end

local function dissect_check_error(tvb, pinfo, tree)
    generated(tree, f.message, tvb, MSG.check_error)
    add(tree, f.check_error, tvb, 1, 1)
    pinfo.cols.info:set(string.format("Check error %02X", tvb(1, 1):uint()))
end

local function dissect_status(tvb, pinfo, tree)
    generated(tree, f.message, tvb, MSG.status)
    add(tree, f.header, tvb, 0, 1)
    add(tree, f.length, tvb, 1, 1)
    add(tree, f.cmd, tvb, 2, 1)
    local item = add(tree, f.status, tvb, 3, 1)
    local code = tvb(3, 1):uint()
    local letter = (code >= 0x21 and code < 0x7F) and string.char(code) or string.format("%02X", code)
    tree:add(f.status_letter, tvb(3, 1), letter)
    local meaning = status_names[code] or "not a status letter"
    pinfo.cols.info:set(string.format("Status %s: %s", letter, meaning))
    if code ~= 0x4B then
        item:add_proto_expert_info(e.status, meaning)
    end
end

-- Also for a reply cut short: the fields that are there, then the malformed mark.
local function dissect_search_reply(tvb, pinfo, tree)
    generated(tree, f.message, tvb, MSG.search_reply)
    add(tree, f.header, tvb, 0, 1)
    add(tree, f.length, tvb, 1, 1)
    add(tree, f.cmd, tvb, 2, 1)
    add(tree, f.not_read, tvb, 3, 2)
    add(tree, f.ip, tvb, 5, 4) -- first octet first, unlike the settings blocks
    add(tree, f.mac, tvb, 9, 6)
    add_le(tree, f.version, tvb, 15, 2)
    add(tree, f.upgrade_flag1, tvb, 17, 1)
    add(tree, f.upgrade_flag2, tvb, 18, 1)
    add_text(tree, f.name, tvb, 19, 16)
    add(tree, f.not_read, tvb, 35, 1)
    if tvb:len() ~= 36 then
        pinfo.cols.info:set("Search reply")
        malformed(tree, pinfo, string.format("%d bytes, a search reply has 36", tvb:len()))
        return
    end
    -- The upgrade sends the image enciphered only when both flags are 0.
    local plain = tvb(17, 1):uint() ~= 0 or tvb(18, 1):uint() ~= 0
    tree:add(f.plain_image, tvb(17, 2), plain):set_generated()
    pinfo.cols.info:set(string.format("Search reply: %s at %s, \"%s\", version %d", mac_text(tvb, 9),
        tostring(tvb(5, 4):ipv4()), fixed_text(tvb, 19, 16), tvb(15, 2):le_uint()))
end

local function dissect_settings_reply(tvb, pinfo, tree, ports)
    generated(tree, f.message, tvb, MSG.settings)
    generated(tree, f.ports, tvb, ports)
    dissect_base_block(tvb, tree, 0)
    for port = 0, ports - 1 do
        dissect_port_block(tvb, tree, BASE_BLOCK_SIZE + port * PORT_BLOCK_SIZE, port)
    end
    pinfo.cols.info:set(string.format("Settings reply (%d ports): \"%s\" %s", ports, fixed_text(tvb, 21, 16),
        tostring(tvb(9, 4):le_ipv4())))
end

local function dissect_search_frame(tvb, pinfo, tree)
    generated(tree, f.message, tvb, MSG.search)
    add(tree, f.header, tvb, 0, 1)
    add(tree, f.length, tvb, 1, 1)
    add(tree, f.cmd, tvb, 2, 1)
    add(tree, f.checksum, tvb, 3, 1)
    pinfo.cols.info:set("Search")
end

-- A command frame: FF, length, command, MAC, user name, password, payload, checksum. The length
-- counts the bytes from the command to the end of the payload.
local function dissect_command_frame(tvb, pinfo, tree)
    local size = tvb:len()
    generated(tree, f.message, tvb, MSG.command)
    add(tree, f.header, tvb, 0, 1)
    add(tree, f.length, tvb, 1, 1)
    if size < 3 then
        pinfo.cols.info:set("Command frame")
        malformed(tree, pinfo, string.format("%d bytes, too short for a frame", size))
        return
    end
    local command = tvb(2, 1):uint()
    local name = command_names[command] or string.format("Command %d", command)
    add(tree, f.cmd, tvb, 2, 1)
    add(tree, f.mac, tvb, 3, 6)
    add_text(tree, f.UserName, tvb, 9, 6)
    add_text(tree, f.Password, tvb, 15, 6, true)
    local expected = tvb(1, 1):uint() + 3
    if size >= 9 then
        pinfo.cols.info:set(string.format("%s for %s", name, mac_text(tvb, 3)))
    else
        pinfo.cols.info:set(name)
    end
    if size < expected then
        malformed(tree, pinfo, string.format("%d bytes, the length byte asks for %d", size, expected))
        return
    end
    if expected < FRAME_HEAD_SIZE + 1 then
        malformed(tree, pinfo, string.format("a length of %d leaves no room for the frame's fields", expected - 3))
        return
    end
    local payload = expected - FRAME_HEAD_SIZE - 1
    if payload == BASE_BLOCK_SIZE and command == 5 then
        dissect_base_block(tvb, tree, FRAME_HEAD_SIZE)
    elseif payload == PORT_BLOCK_SIZE and command >= 6 and command <= 8 then
        dissect_port_block(tvb, tree, FRAME_HEAD_SIZE, command - 6)
    elseif payload > 0 then
        add(tree, f.not_read, tvb, FRAME_HEAD_SIZE, payload)
    end
    if (command_payload[command] or 0) ~= payload then
        malformed(tree, pinfo, string.format("%s carries %d payload bytes, not %d", name, payload,
            command_payload[command] or 0))
    end
    local sum = 0
    for i = 1, expected - 2 do
        sum = (sum + tvb(i, 1):uint()) % 256
    end
    local stated = tvb(expected - 1, 1):uint()
    local item = add(tree, f.checksum, tvb, expected - 1, 1)
    tree:add(f.checksum_status, tvb(expected - 1, 1), stated == sum and 1 or 0):set_generated()
    if stated ~= sum then
        item:append_text(string.format(" [incorrect, should be 0x%02x]", sum))
        item:add_proto_expert_info(e.bad_checksum, string.format("Bad checksum 0x%02x, should be 0x%02x", stated, sum))
        pinfo.cols.info:append(" [bad checksum]")
    end
    if size > expected then
        add(tree, f.trailing, tvb, expected, size - expected)
        malformed(tree, pinfo, string.format("%d bytes after the frame's %d", size - expected, expected))
    end
end

local function dissect_unknown(tvb, pinfo, tree)
    local size = tvb:len() == 1 and "1 byte" or string.format("%d bytes", tvb:len())
    generated(tree, f.message, tvb, MSG.unknown)
    pinfo.cols.info:set("Unrecognised datagram, " .. size)
    tree:add_proto_expert_info(e.unknown,
        size .. ": no frame or reply of the protocol has this length and these first bytes")
end

-- By length and leading bytes, as the program tells them apart; frames the PC sends are told from the
-- replies by their shape (the search frame FF 01 01 02 carries a valid checksum where a status reply
-- carries a letter).
local function dissect_search_port(tvb, pinfo, tree)
    local size = tvb:len()
    local b0 = size >= 1 and tvb(0, 1):uint() or nil
    local b1 = size >= 2 and tvb(1, 1):uint() or nil
    local b2 = size >= 3 and tvb(2, 1):uint() or nil
    if size == 193 then
        dissect_settings_reply(tvb, pinfo, tree, 2)
    elseif size == 256 then
        dissect_settings_reply(tvb, pinfo, tree, 3)
    elseif size == 2 and b0 == 0x45 then
        dissect_check_error(tvb, pinfo, tree)
    elseif size == 4 and b0 == 0xFF and b1 == 0x01 then
        if b2 == 0x01 and tvb(3, 1):uint() == 0x02 then
            dissect_search_frame(tvb, pinfo, tree)
        else
            dissect_status(tvb, pinfo, tree)
        end
    elseif b0 == 0xFF and b1 == 0x24 and b2 == 0x01 then
        -- A search reply states its whole length (36), not the bytes after the length byte.
        dissect_search_reply(tvb, pinfo, tree)
    elseif b0 == 0xFF and size < 4 then
        generated(tree, f.message, tvb, MSG.unknown)
        pinfo.cols.info:set("Frame")
        malformed(tree, pinfo, string.format("%d bytes, too short for any frame", size))
    elseif b0 == 0xFF then
        dissect_command_frame(tvb, pinfo, tree)
    else
        dissect_unknown(tvb, pinfo, tree)
    end
end

---------------------------------------------------------------------------------------------------
-- Wake-up: 30 bytes, six times AA, then the target MAC four times.

local function is_wake_up(tvb)
    if tvb:len() ~= 30 then return false end
    for i = 0, 5 do
        if tvb(i, 1):uint() ~= 0xAA then return false end
    end
    return true
end

local function dissect_wake_up(tvb, pinfo, tree)
    generated(tree, f.message, tvb, MSG.wake_up)
    add(tree, f.wake_marker, tvb, 0, 6)
    add(tree, f.mac, tvb, 6, 6)
    local mac = tvb(6, 6):bytes()
    for offset = 12, 24, 6 do
        local item = add(tree, f.wake_mac_copy, tvb, offset, 6)
        if tvb(offset, 6):bytes() ~= mac then
            item:add_proto_expert_info(e.wake_mac, "This copy differs from the MAC at offset 6")
            pinfo.cols.info:append(" [Malformed: the MAC copies differ]")
        end
    end
    pinfo.cols.info:prepend(string.format("Wake-up for %s", mac_text(tvb, 6)))
end

---------------------------------------------------------------------------------------------------

function vyr.dissector(tvb, pinfo, tree)
    if pinfo.match_uint == WAKE_UP_PORT then
        -- Port 9 is shared with other uses (Wake-on-LAN): anything else goes back to UDP.
        if tvb:len() < tvb:reported_len() or not is_wake_up(tvb) then return 0 end
        pinfo.cols.protocol = "VYR"
        pinfo.cols.info:clear()
        dissect_wake_up(tvb, pinfo, tree:add(vyr, tvb(), "VYR wake-up"))
        return tvb:len()
    end
    pinfo.cols.protocol = "VYR"
    pinfo.cols.info:clear()
    local subtree = tree:add(vyr, tvb())
    if tvb:len() < tvb:reported_len() then
        -- Datagrams are told apart by their length: a cut one is not decoded.
        local text = string.format("VYR datagram, %d of %d bytes captured", tvb:len(), tvb:reported_len())
        pinfo.cols.info:set(text)
        subtree:add_proto_expert_info(e.cut, text)
        return tvb:len()
    end
    dissect_search_port(tvb, pinfo, subtree)
    return tvb:len()
end

local udp_port = DissectorTable.get("udp.port")
udp_port:add(SEARCH_PORT, vyr)
udp_port:add(WAKE_UP_PORT, vyr)
local tftp = Dissector.get("tftp")
for _, port in ipairs(TFTP_DATA_PORTS) do
    udp_port:add(port, tftp)
end

local registered_port = nil
function vyr.prefs_changed()
    local port = vyr.prefs.search_port
    if port == registered_port then return end
    if registered_port and registered_port ~= SEARCH_PORT and registered_port ~= WAKE_UP_PORT then
        udp_port:remove(registered_port, vyr)
    end
    if port ~= 0 and port ~= SEARCH_PORT and port ~= WAKE_UP_PORT then
        udp_port:add(port, vyr)
    end
    registered_port = port
end
