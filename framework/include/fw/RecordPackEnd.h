// Ends a record begun with fw/RecordPackBegin.h.
#ifdef FW_RECORD_PACKED
#pragma pack(pop)
#undef FW_RECORD_PACKED
#endif
