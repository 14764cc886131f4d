/*
 * Translates object type numbers to names and back through one table whose index is the type
 * number. TypeName reads the table directly, while ParseTypes splits its words at commas and hands
 * the parts to AddType, which takes pure digits as a number and looks up anything else without
 * regard to case. Input it cannot use goes to UsageFail. Both directions share the table, so
 * renaming an entry changes what is printed as well as what is accepted.
 */
#include "TypeNames.h"

#include <algorithm>
#include <cctype>

#include "Cli.h"

namespace travik_cli {

namespace {

// Index = type number, 0 to 133.
const char* const kNames[] = {
    "Unknown",
    "CANMessage",
    "CANErrorFrame",
    "CANOverloadFrame",
    "CANDriverStatistic",
    "AppTrigger",
    "EnvironmentVariable",
    "EnvironmentVariable",
    "EnvironmentVariable",
    "EnvironmentVariable",
    "Container",
    "LINMessage",
    "LINCRCError",
    "LINDLCInfo",
    "LINReceiveError",
    "LINSendError",
    "LINSlaveTimeout",
    "LINSchedulerModeChange",
    "LINSyncError",
    "LINBaudrateEvent",
    "LINSleepModeEvent",
    "LINWakeupEvent",
    "MOSTSpy",
    "MOSTCtrl",
    "MOSTLightLock",
    "MOSTStatistic",
    "BEANMessage",
    "BEANError",
    "BEANStatistic",
    "FLEXRAYData",
    "FLEXRAYSync",
    "CANDriverError",
    "MOSTPkt",
    "MOSTPkt2",
    "MOSTHWMode",
    "MOSTReg",
    "MOSTGenReg",
    "MOSTNetState",
    "MOSTDataLost",
    "MOSTTrigger",
    "FLEXRAYV6StartCycleEvent",
    "FLEXRAYV6Message",
    "LINChecksumInfo",
    "LINSpikeEvent",
    "CANDriverHwSync",
    "FLEXRAYStatusEvent",
    "GPSEvent",
    "FLEXRAYVFrError",
    "FLEXRAYVFrStatus",
    "FLEXRAYVFrStartCycle",
    "FLEXRAYVFrReceiveMsg",
    "RealtimeClock",
    "Type52",
    "Type53",
    "LINStatisticEvent",
    "J1708Message",
    "J1708Message",
    "LINMessage2",
    "LINSendError2",
    "LINSyncError2",
    "LINCRCError2",
    "LINReceiveError2",
    "LINWakeupEvent2",
    "LINSpikeEvent2",
    "LINLongDomSignalEvent",
    "AppText",
    "FLEXRAYVFrReceiveMsgEx",
    "MOSTStatisticEx",
    "MOSTTxLight",
    "MOSTAllocTab",
    "MOSTStress",
    "EthernetFrame",
    "SystemVariable",
    "CANErrorFrameExt",
    "CANDriverErrorExt",
    "LINLongDomSignalEvent2",
    "MOST150Message",
    "MOST150Pkt",
    "MOSTEthernetPkt",
    "MOST150MessageFragment",
    "MOST150PktFragment",
    "MOSTEthernetPktFragment",
    "MOSTSystemEvent",
    "MOST150AllocTab",
    "MOST50Message",
    "MOST50Pkt",
    "CANMessage2",
    "LINUnexpectedWakeup",
    "LINShortOrSlowResponse",
    "LINDisturbanceEvent",
    "SerialEvent",
    "DriverOverrun",
    "EventComment",
    "WlanFrame",
    "WlanStatistic",
    "MOSTEcl",
    "GlobalMarker",
    "AfdxFrame",
    "AfdxStatistic",
    "KLineStatusEvent",
    "CANFDMessage",
    "CANFDMessage64",
    "EthernetRxError",
    "EthernetStatus",
    "CANFDErrorFrame64",
    "LINShortOrSlowResponse2",
    "AfdxStatus",
    "AfdxBusStatistic",
    "VideoSync",
    "AfdxErrorEvent",
    "A429Error",
    "A429Status",
    "A429BusStatistic",
    "A429Message",
    "EthernetStatistic",
    "MetaData",
    "ClockEvent",
    "VttCtrl",
    "TestStructure",
    "DiagRequestInterpretation",
    "EthernetFrameEx",
    "EthernetFrameEx",
    "EthernetErrorEx",
    "EthernetErrorEx",
    "CommunicationObject",
    "DataLostBegin",
    "DataLostEnd",
    "WaterMarkEvent",
    "TriggerCondition",
    "CANSettingsChanged",
    "DistributedObjectMember",
    "AttributeEvent",
    "DistributedObjectChange",
    "EthernetPhyState",
};
constexpr uint32_t kNamedTypes = sizeof kNames / sizeof kNames[0];
// This catches a missing or surplus row, but not two rows that are swapped: those would silently
// give wrong names.
static_assert(kNamedTypes == 134, "one name for each of the types 0 to 133");

std::string Lower(std::string text) {
    // tolower is defined for the values of unsigned char and EOF, so the lambda takes each
    // character as unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void AddType(const std::string& word, std::set<uint32_t>& types) {
    // all_of is true for an empty range, so the test for an empty word has to stand beside it.
    if (!word.empty() && std::all_of(word.begin(), word.end(), ::isdigit)) {
        const uint64_t number = ParseUnsigned(word, "--type");
        // The cast below would turn 4294967296 into type 0. Numbers past the table, such as 500,
        // are accepted.
        if (number > UINT32_MAX) UsageFail("--type " + word + " is not a type number");
        types.insert(static_cast<uint32_t>(number));
        return;
    }
    const std::string wanted = Lower(word);
    bool found = false;
    // The search goes on after a match because names repeat: "environmentvariable" adds the types
    // 6, 7, 8 and 9.
    for (uint32_t type = 0; type < kNamedTypes; ++type) {
        if (Lower(kNames[type]) == wanted) {
            types.insert(type);
            found = true;
        }
    }
    // A name that TypeName makes up, such as "Type140", is not in the table and ends here; the
    // number 140 is accepted.
    if (!found) UsageFail("unknown object type \"" + word + "\"");
}

}  // namespace

std::string TypeName(uint32_t type) {
    return type < kNamedTypes ? kNames[type] : "Type" + std::to_string(type);
}

bool KnownContainedType(uint32_t type) {
    // Type 0 has a row in the table, "Unknown", but is refused here like the numbers from 134 on.
    return type > 0 && type < kNamedTypes && type != 10;
}

std::set<uint32_t> ParseTypes(const std::vector<std::string>& lists) {
    std::set<uint32_t> types;
    for (const std::string& word : lists) {
        size_t start = 0;
        while (start <= word.size()) {
            // Without a further comma find gives npos, which min cuts to the length of the word.
            // For "1,86" the first part ends at 1, the second at 4, and start = 5 then ends the
            // loop. Empty parts, as in "1,,86", are skipped.
            const size_t comma = std::min(word.find(',', start), word.size());
            const std::string part = word.substr(start, comma - start);
            if (!part.empty()) AddType(part, types);
            start = comma + 1;
        }
    }
    return types;
}

}  // namespace travik_cli
