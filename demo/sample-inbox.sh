#!/usr/bin/env bash
# Writes the demo's sample inbox with the agent's own composer: messages of every action type
# (SINGLE, MULTIPLE, FREEFLOW, DISPLAYONCE) and every read state, with bodies that hold a styled
# notice (coloured band, rounded borders, a float, a button), a table, a picture carried inside the
# message, links, a notice in English and Arabic side by side, and handlers that must never run.
# usage: sample-inbox.sh INBOXCTL INDEX_FILE MESSAGES_FOLDER
set -euo pipefail
CTL=$1
INDEX=$2
MESSAGES=$3
rm -f "$INDEX"

add() { # ID SUBJECT ACTION READSTATE OPTIONS, body on standard input
  "$CTL" compose "$INDEX" "$1" --subject "$2" --action "$3" --read "$4" --options "$5" \
    --body - --messages "$MESSAGES"
}

# A 16 x 16 blue square, carried inside the message as a data address.
PICTURE='data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAFklEQVR42mOQ96skCTGMahjVMHw1AADtoeYB8BgGegAAAABJRU5ErkJggg=='

add 1007 "Maintenance tonight: the file server fs-02 is offline" 2 UNREAD \
  "I have saved my work@#@Please call me before it starts" <<'HTML'
<div style="font-family: sans-serif; max-width: 480px; margin: 10px auto; border: 2px solid #1a7f37; border-radius: 10px; overflow: hidden;">
  <div style="background: #1a7f37; color: #fff; padding: 12px 16px; font-size: 18px; font-weight: bold;">Maintenance tonight</div>
  <div style="padding: 12px 16px; font-size: 14px; line-height: 1.5;">
    <p style="margin: 0 0 8px 0;">The file server <code style="background:#eaeef2; padding: 1px 4px; border-radius: 4px;">fs-02</code> is offline from 22:00 to 23:30.</p>
    <div style="float: left; width: 110px; height: 60px; margin: 0 12px 6px 0; background: #eaeef2; border: 1px dashed #8c959f; text-align: center; line-height: 60px; font-size: 12px;">fs-02</div>
    <p style="margin: 0 0 12px 0;">Save your work to your laptop before 22:00. Files you save to the server during the window are lost.</p>
    <div style="background: #fffbdd; border: 1px solid #f9c513; border-left-width: 6px; padding: 8px 12px; margin: 0 0 12px 0; clear: left;">Tell us below whether you are ready.</div>
    <a href="https://status.example.org/" style="display: inline-block; padding: 6px 14px; border: 1px solid #1a7f37; border-radius: 16px; color: #1a7f37; text-decoration: none;">Status page</a>
  </div>
</div>
HTML

add 1006 "Planned maintenance: choose a time for your workstation" 2 UNREAD \
  "Saturday 22:00 - 23:00@#@Sunday 06:00 - 07:00@#@Any time this weekend is fine" <<'HTML'
<h2>Planned maintenance</h2>
<p>Your workstation <b>WS-0412</b> needs the quarterly security update. It restarts once and takes
about 20 minutes. Please choose the time that suits you best.</p>
<table>
  <tr><th>Item</th><th>Details</th></tr>
  <tr><td>Updates</td><td>Operating system, browser, office suite</td></tr>
  <tr><td>Restart</td><td>Once, at the chosen time</td></tr>
  <tr><td>Duration</td><td>about 20 minutes</td></tr>
</table>
<p>Before you leave on Friday:</p>
<ul><li>Save your open documents</li><li>Leave the workstation switched on</li></ul>
<p onmouseover="document.title='hovered'">Questions? Write to <a href="mailto:servicedesk@example.org">servicedesk@example.org</a>.</p>
HTML

add 1005 "Which applications should we update for you?" 3 UNREAD \
  "Web browser@#@Office suite@#@PDF reader@#@Video conferencing client" <<'HTML'
<h2>Software updates</h2>
<p>New versions are available for the applications below. Tick every one you would like us to
update tonight; the rest stay as they are.</p>
<ul><li>Web browser 128</li><li>Office suite 24.8</li><li>PDF reader 2024.3</li><li>Video conferencing client 6.1</li></ul>
HTML

add 1004 "Tell us about the printer problem you reported" 1 UNREAD "" <<'HTML'
<h2>Printer on the second floor</h2>
<p>You reported that the printer <i>PR-2F-East</i> prints blank pages. Please describe what you see
(error messages, lights on the printer) and we will get back to you.</p>
HTML

add 1003 "Security notice: suspicious e-mails this week" 0 UNREAD "" <<HTML
<h2><img src="$PICTURE" width="16" height="16"> Security notice</h2>
<p>We have seen e-mails that pretend to come from the service desk and ask for your password.
<b>We never ask for your password.</b></p>
<p onclick="alert('this must never run')" onmousemove="steal()">This paragraph carries handlers
that the inbox removes before it shows the message.</p>
<p>Read more on <a href="https://example.org/security" onmouseout="steal()">our security page</a>.
A link of the wrong kind is refused: <a href="javascript:alert(1)">do not click</a>.</p>
HTML

add 1002 "Welcome to managed IT support" 0 SAVE "" <<'HTML'
<h2>Welcome</h2>
<p>Your computer is now looked after by our service desk. Messages from us appear in this inbox;
some ask for an answer, others are for your information only.</p>
HTML

add 1001 "Password policy reminder" 0 READ "" <<'HTML'
<h2>Password policy</h2>
<p>Passwords must have at least 14 characters. See the <a href="https://example.org/policy">policy page</a>.</p>
HTML

add 1000 "Office move: notice in English and Arabic" 0 READ "" <<'HTML'
<h2>Office move on Friday</h2>
<table width="100%" cellpadding="0" cellspacing="0"><tr>
  <td width="48%" style="padding:8px;background:#eaeef2;vertical-align:top">The service desk moves to the second floor on
  Friday. Your e-mail and well-known phone numbers stay the same.</td>
  <td width="4%"></td>
  <td width="48%" dir="rtl" style="padding:8px;background:#fff8c5;vertical-align:top">ينتقل مكتب الدعم إلى الطابق الثاني يوم
  الجمعة. يبقى بريدك الإلكتروني وأرقام الهاتف كما هي.</td>
</tr></table>
<p dir="rtl">للاستفسار اكتب إلى <a href="mailto:servicedesk@example.org">servicedesk@example.org</a> شكرا لكم.</p>
HTML
