# Makes the fuzz seeds at configure time: a small ISO 9660 image with an
# IP.BIN, and CHD images of a cue sheet with that image as a cooked data
# track and a short audio track, with chdman's codecs and uncompressed
# (chdman reads the cue sheet's files relative to it).
# Inputs: OUT (seed folder).
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/work/root/DATA/SUB ${OUT}/iso ${OUT}/chd)
set(w ${OUT}/work)
string(REPEAT "QUEN QUENVANTOR " 1 ip)
file(WRITE ${w}/ip.bin "${ip}PELLIX FUZZ SEED")
file(WRITE ${w}/root/APROG.BIN "first program")
file(WRITE ${w}/root/DATA/FILE.BIN "a file in a folder")
file(WRITE ${w}/root/DATA/SUB/DEEP.BIN "deeper")
execute_process(COMMAND xorriso -as mkisofs -quiet -no-pad -V SEED -G ${w}/ip.bin
                        -o ${w}/seed.iso ${w}/root
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0)
  message(WARNING "fuzz seeds: xorriso failed; fuzzing starts from nothing")
  return()
endif()
# 8 audio frames of a repeated text.
string(REPEAT "PELLIX AUDIO 16B" 1176 audio)
file(WRITE ${w}/audio.bin "${audio}")
file(WRITE ${w}/seed.cue
"FILE \"seed.iso\" BINARY
  TRACK 01 MODE1/2048
    INDEX 01 00:00:00
FILE \"audio.bin\" BINARY
  TRACK 02 AUDIO
    PREGAP 00:02:00
    INDEX 01 00:00:00
")
foreach(c default cdzl cdlz cdfl none)
  set(opt)
  if(NOT c STREQUAL "default")
    set(opt -c ${c})
  endif()
  execute_process(COMMAND chdman createcd -f -i ${w}/seed.cue -o ${OUT}/chd/seed-${c}.chd ${opt}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(WARNING "fuzz seeds: chdman createcd -c ${c} failed")
  endif()
endforeach()
file(COPY ${w}/seed.iso DESTINATION ${OUT}/iso)
file(REMOVE_RECURSE ${w})
