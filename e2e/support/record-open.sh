#!/bin/sh
# Stands in for xdg-open in tests: records each address it is asked to open.
printf '%s\n' "$*" >> "${TESSEL_OPEN_LOG:?}"
printf '%s\n' "$#" >> "${TESSEL_OPEN_LOG}.argc"
