#!/bin/sh
# Fails unless the shared library exports exactly the interface's functions.
set -eu
lib="$1"
expected="TRClearAllRestorePoints TRCloseHandle TRCreateFile TRCreateFileEx TRCreateFileEx2
TRCreateFileEx2W TRCreateFileExW TRCreateFileW TREnumMetadata TRFlushFileBuffers TRFreeObject
TRGetCommentAttributeName TRGetCommentAttributeString TRGetFileStatistics TRGetFileStatisticsEx
TRGetNumCommentAttributes TRGetProviderOptionInt TRGetProviderOptionStr TRMoveToRestorePoint
TRPeekObject TRPeekTimestamp TRReadObject TRReadObjectSecure TRSeekTime TRSetApplication
TRSetCommentAttributeString TRSetMeasurementStartTime TRSetNotificationEvent TRSetProviderOptionInt
TRSetProviderOptionStr TRSetRestorePoint TRSetWriteOptions TRSkipObject TRWriteMetadata TRWriteObject"
want=$(printf '%s\n' $expected | sort)
have=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort)
if [ "$want" != "$have" ]; then
    echo "exported symbols differ from the interface:"
    printf '%s\n' "$want" > want.txt
    printf '%s\n' "$have" > have.txt
    diff want.txt have.txt || true
    exit 1
fi
echo "exactly $(printf '%s\n' "$have" | wc -l) functions exported"
