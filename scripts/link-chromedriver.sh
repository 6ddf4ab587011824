#!/bin/sh
# Links Debian's ChromeDriver as the application's bin/chromedriver ($1), leaving a real driver that
# someone put there untouched.
link=$1
[ -x /usr/bin/chromedriver ] || exit 0
if [ -L "$link" ] || [ ! -e "$link" ]; then
    ln -sfn /usr/bin/chromedriver "$link"
fi
