#!/usr/bin/env bash
# Builds a demo station once (generated tones and spoken station announcements, default schedules
# for two channels with timed and sequential entries, ads on channel 1, time-signal files, a
# season table and Kavro.INI) and starts Kavro on it: with its window when there is a display,
# headless otherwise; on virtual devices that record air-check WAV files when the machine has no
# sound card.
#
#   scripts/demo.sh [BIN_DIR]        station in $KAVRO_HOME, else build/demo-station
#   DEMO_ONLY_CREATE=1 scripts/demo.sh   create the station and stop
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
home=${KAVRO_HOME:-$(pwd)/build/demo-station}

gbk() { iconv -f UTF-8 -t GBK; }
hms() { printf '%02d:%02d:%02d' $(($1 / 3600)) $(($1 / 60 % 60)) $(($1 % 60)); }
# Lines of stored files end in CR LF.
crlf() { sed 's/$/\r/'; }

tone() {  # tone FILE FREQ SECONDS
    sox -q -n -r 44100 -c 2 -b 16 "$1" synth "$3" sine "$2" fade 0.05 "$3" 0.05 vol 0.5
}
speak() {  # speak FILE TEXT
    espeak-ng -v cmn -s 150 -w "$1" "$2" 2>/dev/null || espeak-ng -s 150 -w "$1" "$2"
}
# Whole seconds a file lasts, rounded up: entries and ads state the length of what was spoken.
seconds() { soxi -D "$1" | awk '{ s = int($1); if (s < $1) s++; print s }'; }

# One schedule: a timed file entry every half hour from 06:00 to 29:30 (the programme day runs
# past midnight), the station announcement, followed by the weather read aloud from a text file
# (rate 0, volume 100, the first installed voice) and two sequential entries; the
# estimated starts (column 8) let a start in the middle of the day join the entry due then, and
# filler music plays out each half hour after the entries. RELAY (optional) is the source of a
# one-minute sequential relay after the two entries: a web radio address or the line-in relay.
schedule() {  # schedule CHANNEL FREQ_A FREQ_B [RELAY]
    local ch=$1 a=$2 b=$3 relay=${4:-} row=1 last=开启 sign
    sign=$(seconds "$home/音乐/台标.wav")
    {
        echo "[节目内容]"
        echo "Row0=序号^^节目类型^^播出或操作^^定时开播^^节目长度^^声道^^音量^^开/闭^^预播时间^^备注说明^^结束时间^^播后控制^^广告^^垫乐^^"
        for ((m = 6 * 60; m < 30 * 60; m += 30)); do
            local t es e1 e2; t=$(hms $((m * 60))); es=$(hms $((m * 60 + sign)))
            e1=$(hms $((m * 60 + sign + 12))); e2=$(hms $((m * 60 + sign + 72)))
            printf 'Row%d=%4d^^定时文件播出^^音乐/台标.wav^^%s^^%s^^立体声^^5000^^^^%s^^整点台标^^^^^^^^^^\n' \
                "$row" "$row" "$t" "$(hms "$sign")" "$t"; row=$((row + 1))
            printf 'Row%d=%4d^^顺序文件播出^^文本/天气预报.txt^^^^00:00:12^^立体声^^5000^^^^%s^^0,100,^^^^^^^^^^\n' \
                "$row" "$row" "$es"; row=$((row + 1))
            printf 'Row%d=%4d^^顺序文件播出^^音乐/tone-%d.wav^^^^00:01:00^^立体声^^4000^^^^%s^^演示音乐^^^^^^^^^^\n' \
                "$row" "$row" "$a" "$e1"; row=$((row + 1))
            [ -n "$relay" ] && last=""
            printf 'Row%d=%4d^^顺序文件播出^^音乐/tone-%d.wav^^^^00:01:00^^左声道^^4000^^^^%s^^演示音乐^^^^^^^^%s^^\n' \
                "$row" "$row" "$b" "$e2" "$last"; row=$((row + 1))
            if [ -n "$relay" ]; then
                printf 'Row%d=%4d^^顺序转播播出^^%s^^^^00:01:00^^立体声^^2500^^开启^^%s^^演示转播^^^^^^^^开启^^\n' \
                    "$row" "$row" "$relay" "$(hms $((m * 60 + sign + 132)))"; row=$((row + 1))
            fi
        done
        echo "[编辑]"
        echo "编辑人员=演示"
        echo "编辑时间=$(date '+%Y-%m-%d %H:%M:%S')"
        echo "审核人员=演示审核"
        echo "审核时间=$(date '+%Y-%m-%d %H:%M:%S')"
    } | crlf | gbk > "$home/Data/节目表.W0$ch"
}

# Ads on channel 1: a spoken ad in every timed slot (each half hour, before the announcement)
# and a tone in every untimed slot (a quarter past and to, after the programme running then).
ads() {
    mkdir -p "$home/广告"
    speak "$home/广告/广告-收音机.wav" "卡夫罗牌收音机，声音清楚，价格公道。"
    tone "$home/广告/广告-提示音.wav" 1000 3
    local timed="" untimed="" k spoken
    spoken=$(hms "$(seconds "$home/广告/广告-收音机.wav")")
    for ((k = 1; k <= 192; k++)); do
        if ((k % 2)); then timed+="$k,"; else untimed+="$k,"; fi
    done
    {
        printf '   1^^广告/广告-收音机.wav^^%s^^2099-12-31^^演示广告^^%s^^A^^1,2,3,4,5,6,7,^^\n' "$spoken" "$timed"
        printf '   2^^广告/广告-提示音.wav^^00:00:03^^2099-12-31^^演示广告^^%s^^B^^1,2,3,4,5,6,7,^^\n' "$untimed"
    } | crlf | gbk > "$home/节目广告1.jgg"
    for ((k = 1; k <= 192; k++)); do
        printf '%4d^^^^^^%s^^%s^^\n' $k "$( ((k % 2)) && echo '[√]')" "$(hms $(((k - 1) * 900)))"
    done | crlf | gbk > "$home/节目广告时段表1.jgs"
}

create_station() {
    echo "Creating the demo station in $home"
    mkdir -p "$home/Data" "$home/音乐" "$home/文本" "$home/报时文件" "$home/操作记录" "$home/Played"
    # Spoken on air by the playout's speech synthesis (GBK, as the stations write their texts).
    echo "天气预报：今天白天晴转多云，气温十八到二十五度。" | crlf | gbk > "$home/文本/天气预报.txt"
    for f in 440 523 659 784; do tone "$home/音乐/tone-$f.wav" $f 60; done
    speak "$home/音乐/台标.wav" "这里是卡夫罗演示电台，现在是整点。"
    for ((h = 0; h < 24; h++)); do
        hh=$(printf '%02d' $h)
        sox -q -n -r 44100 -c 2 -b 16 "$home/报时文件/${hh}点整.Wav" synth 0.2 sine 1000 pad 0 0.8 repeat 3
        sox -q -n -r 44100 -c 2 -b 16 "$home/报时文件/${hh}点30.Wav" synth 0.4 sine 880
    done
    # Channel 1 relays the demo's own web radio (started with Kavro below), channel 2 its line
    # input: the virtual tone input on a station without sound cards, else the first capture.
    ffmpeg -y -hide_banner -loglevel error -f lavfi -i "sine=frequency=600:duration=10" \
        -ac 2 -b:a 64k "$home/音乐/webradio.mp3"
    schedule 1 440 523 "网络电台,http://127.0.0.1:$radio_port/stream.mp3"
    schedule 2 659 784 "按转播参数转播"
    ads
    # Filler music between the half hours, shared by both channels.
    for f in 330 392; do tone "$home/音乐/filler-$f.wav" $f 20; done
    printf '   1^^音乐/filler-330.wav^^\n   2^^音乐/filler-392.wav^^\n' | crlf | gbk > "$home/空闲音乐.dat"
    printf '春季^^03-01^^05-31^^\n夏季^^06-01^^08-31^^\n秋季^^09-01^^11-15^^\n冬季^^11-16^^02-28^^\n' \
        | crlf | gbk > "$home/换季时间.TXT"

    local audio=""
    if ! grep -qv 'no soundcards' /proc/asound/cards 2>/dev/null; then
        # No sound card: nine virtual devices that record what goes to air.
        audio=$'[Audio]\nVirtualDevices=9\nAirCheckDir=aircheck\nVirtualInputs=tone:1000:-6\n'
    fi
    {
        printf '[LoadSet]\nLoadTime=06:00:00\n'
        printf '[SHUTDOWN]\nchkRcdOper=YES\nchkRcdToFile=YES\nForcePlay=YES\n'
        printf '[START]\nchkPlayNoAuditor=NO\nchkUseSeason=NO\n'
        printf '%s' "$audio"
        printf '[SelGGChl]\nchkGG=10000000\n'
        # Time signals five seconds before every half hour, on both channels, over the programme.
        printf '[SelObject]\nchkChl=11000000\n[BS]\n'
        printf 'Row0=报时时间^^启用^^提前[秒]^^\n'
        for ((i = 1; i <= 48; i++)); do printf 'Row%d=%s^^√^^5^^\n' $i "$(hms $(((i - 1) * 1800)))"; done
        printf '[DeviceID]\n'
        printf 'Row0=频道^^使用播出设备名称^^地点/功能描述^^禁用^^转播参数^^目前状态^^\n'
        printf 'Row1=   1^^(01)%s^^一号演播室^^^^^^^^\n' "${audio:+虚拟声卡1}"
        printf 'Row2=   2^^(02)%s^^二号演播室^^^^0,0,0,2500^^^^\n' "${audio:+虚拟声卡2}"
        for n in 3 4 5 6 7 8; do printf 'Row%d=   %d^^^^^^禁用^^^^^^\n' $n $n; done
    } | crlf | gbk > "$home/Kavro.INI"
    touch "$home/.demo-created"
}

radio_port=8765
[ -f "$home/.demo-created" ] || create_station
[ -n "${DEMO_ONLY_CREATE:-}" ] && exit 0

args=(--home "$home")
if [ -z "${DISPLAY:-}" ]; then
    echo "No display: starting Kavro headless (Ctrl+C ends it in order)."
    args+=(--headless)
fi
# The web radio channel 1 relays: a local server streaming a tone in a loop, ended with Kavro.
server="$(dirname "$0")/../tests/playout/streamserver.py"
python3 "$server" "$home/音乐/webradio.mp3" 64 "$radio_port" >/dev/null &
radio=$!
trap 'kill $radio 2>/dev/null || true' EXIT
echo "Starting: $bin/Kavro ${args[*]}"
"$bin/Kavro" "${args[@]}"
