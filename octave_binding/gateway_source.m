function gateway_source(name, helpfile, out)
%GATEWAY_SOURCE  Write the C++ file that makes command NAME a function of
%   Octave's own: OUT defines the command's name and its help, the text
%   Octave shows for HELPFILE (get_help_text), byte for byte, and includes
%   gateway.cc.  Each line of the text is one string literal; a byte outside
%   printable ASCII, a quote, a backslash or a question mark (no trigraph)
%   is written as an octal escape.
text = get_help_text(make_absolute_filename(helpfile));
if isempty(text)
    error('gateway_source:help', 'gateway_source: %s has no help text', helpfile);
end
lines = regexp(text, '[^\n]*(\n|$)', 'match');
lines = lines(~cellfun(@isempty, lines));
body = cell(1, numel(lines));
for k = 1:numel(lines)
    bytes = double(lines{k});
    plain = bytes >= 32 & bytes < 127 & ~ismember(bytes, double('"\?'));
    parts = cell(1, numel(bytes));
    parts(plain) = cellfun(@char, num2cell(bytes(plain)), 'UniformOutput', false);
    parts(~plain) = arrayfun(@(b) sprintf('\\%03o', b), bytes(~plain), 'UniformOutput', false);
    body{k} = ['    "' parts{:} '"'];
end
code = [sprintf('/* Generated from %s.m by gateway_source.m: %s as a function of Octave''s own. */\n', ...
                name, name), ...
        sprintf('#define OCTAVE_BINDING_COMMAND %s\n#define OCTAVE_BINDING_HELP \\\n', name), ...
        sprintf('%s \\\n', body{1:end - 1}), body{end}, sprintf('\n#include "gateway.cc"\n')];
[fid, why] = fopen(out, 'w');
if fid < 0
    error('gateway_source:write', 'gateway_source: cannot write %s: %s', out, why);
end
fwrite(fid, code);
fclose(fid);
end
