#!/bin/sh
# The test tools' virtual environment: Debian's torch and numpy from the
# system, the model's reference implementation from PyPI at a version that
# runs on that torch. Made once; an environment that already imports them is
# left as it is.
#   make_venv.sh VENV
set -eu
venv=$1
if [ -x "$venv/bin/python" ] && "$venv/bin/python" -c "import transformers, huggingface_hub" 2>/dev/null; then
  exit 0
fi
/usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install --quiet --disable-pip-version-check "transformers==4.44.2"
