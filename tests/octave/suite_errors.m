function [errors, rows] = suite_errors(command)
%SUITE_ERRORS  The table of every error command raises, from
%   COMMAND/errors.txt of the source tree: errors.NAME is struct('id', ID,
%   'message', MESSAGE) for each row (ID '' where the table says '-'; a
%   message holding %d is a format, sprintf fills in its numbers), and rows
%   the same as a struct array with the field name too, in the table's
%   order.  A missing table or a row not of the form 'Name identifier
%   message' stops with an error naming it.
path = fullfile(fileparts(fileparts(fileparts(mfilename('fullpath')))), command, 'errors.txt');
[fid, why] = fopen(path, 'r');
if fid < 0
    error('suite:errors', 'cannot read the table of errors %s: %s', path, why);
end
text = fread(fid, Inf, '*char')';
fclose(fid);
errors = struct();
rows = struct('name', {}, 'id', {}, 'message', {});
lines = strsplit(text, "\n");
for k = 1:numel(lines)
    line = lines{k};
    if isempty(line) || line(1) == '#'
        continue
    end
    parts = regexp(line, '^([A-Z][A-Za-z0-9]*) +([^ ]+) +([^ ].*)$', 'tokens', 'once');
    if isempty(parts)
        error('suite:errors', '%s, line %d: not ''Name identifier message'': %s', path, k, line);
    end
    if strcmp(parts{2}, '-')
        parts{2} = '';
    end
    errors.(parts{1}) = struct('id', parts{2}, 'message', parts{3});
    rows(end + 1) = struct('name', parts{1}, 'id', parts{2}, 'message', parts{3}); %#ok<AGROW>
end
if isempty(rows)
    error('suite:errors', '%s holds no error', path);
end
end
