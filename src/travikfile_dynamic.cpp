// Variable-length records: still to be built; each refuses.
#include "travikfile.h"

#define TRAVIK_DYNAMIC_STUB(Record)                                 \
    bool KTRFile::WriteDynamicObject(Record*) { return false; }     \
    bool KTRFile::ReadDynamicObject(Record*) { return false; }      \
    bool KTRFile::FreeDynamicObject(Record*) { return true; }
TRAVIK_DYNAMIC_STUB(KTREnvironmentVariable_t)
TRAVIK_DYNAMIC_STUB(KTRSystemVariable_t)
TRAVIK_DYNAMIC_STUB(KTRMOSTPkt_t)
TRAVIK_DYNAMIC_STUB(KTRMOSTPkt2_t)
TRAVIK_DYNAMIC_STUB(KTRAppText_t)
TRAVIK_DYNAMIC_STUB(KTRMOSTAllocTab_t)
TRAVIK_DYNAMIC_STUB(KTREthernetFrame_t)
TRAVIK_DYNAMIC_STUB(KTRMOST150Message_t)
TRAVIK_DYNAMIC_STUB(KTRMOSTEthernetPkt_t)
TRAVIK_DYNAMIC_STUB(KTRMOST150MessageFragment_t)
TRAVIK_DYNAMIC_STUB(KTRMOSTEthernetPktFragment_t)
TRAVIK_DYNAMIC_STUB(KTRMOST150AllocTab_t)
TRAVIK_DYNAMIC_STUB(KTREventComment_t)
TRAVIK_DYNAMIC_STUB(KTRWlanFrame_t)
TRAVIK_DYNAMIC_STUB(KTRAfdxFrame_t)
TRAVIK_DYNAMIC_STUB(KTRSerialEvent_t)
TRAVIK_DYNAMIC_STUB(KTRGlobalMarker_t)
TRAVIK_DYNAMIC_STUB(KTRVttCtrl_t)
TRAVIK_DYNAMIC_STUB(KTREthernetRxError_t)
TRAVIK_DYNAMIC_STUB(KTRTestStructure_t)
TRAVIK_DYNAMIC_STUB(KTRDiagRequestInterpretation_t)
TRAVIK_DYNAMIC_STUB(KTREthernetFrameEx_t)
TRAVIK_DYNAMIC_STUB(KTRCommunicationObject_t)
TRAVIK_DYNAMIC_STUB(KTRTriggerCondition_t)
TRAVIK_DYNAMIC_STUB(KTRDistributedObjectMember_t)
TRAVIK_DYNAMIC_STUB(KTRAttributeEvent_t)
TRAVIK_DYNAMIC_STUB(KTRDistributedObjectChange_t)

bool KTRFile::AllocationHelper(uint8_t**, uint32_t, uint8_t**, uint32_t, uint8_t**, uint32_t, uint8_t**,
                               uint32_t) {
    return false;
}
void KTRFile::DeallocationHelper(void*) {}
