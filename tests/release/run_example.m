function faults = run_example(lines__)
%RUN_EXAMPLE  Run one example's lines, as written, one at a time in a
%   workspace of their own, and hold what each line shows to the check its
%   comment gives (see check_examples): faults is a cell of one text per
%   line that fails, empty when every line shows what it says.
faults__ = {};
for k__ = 1:numel(lines__)
    [code__, check__] = split_comment(lines__{k__});
    code__ = strtrim(code__);
    if isempty(strtrim(code__))
        continue
    end
    if isempty(check__) && k__ < numel(lines__)
        [next_code__, next_check__] = split_comment(lines__{k__ + 1});
        if isempty(strtrim(next_code__))
            check__ = next_check__;
        end
    end
    expect_error__ = regexp(check__, '^error: (.*)$', 'tokens', 'once');
    try
        output__ = evalc(code__); %#ok<NASGU> (a bare evalc would set ans)
        raised__ = '';
    catch err__
        raised__ = err__.message;
    end
    if ~isempty(expect_error__)
        if isempty(raised__)
            faults__{end + 1} = sprintf('%s: no error, the text shows "%s"', code__, expect_error__{1}); %#ok<AGROW>
        elseif ~ends_with(raised__, expect_error__{1})
            faults__{end + 1} = sprintf('%s: error "%s", the text shows "%s"', code__, raised__, expect_error__{1}); %#ok<AGROW>
        end
        continue
    end
    if ~isempty(raised__)
        faults__{end + 1} = sprintf('%s: error "%s"', code__, raised__); %#ok<AGROW>
        break
    end
    shown__ = shown_names(code__);
    if isempty(shown__)
        continue
    end
    checks__ = parse_checks(check__);
    for s__ = 1:numel(shown__)
        if ~any(strcmp(shown__{s__}, checks__(:, 1)))
            faults__{end + 1} = sprintf('%s: shows %s, the text gives no value for it', code__, shown__{s__}); %#ok<AGROW>
        end
    end
    for c__ = 1:size(checks__, 1)
        if ~any(strcmp(checks__{c__, 1}, shown__))
            faults__{end + 1} = sprintf('%s: the text gives %s, which this line does not show', code__, checks__{c__, 1}); %#ok<AGROW>
            continue
        end
        value__ = eval(checks__{c__, 1});
        if strcmp(checks__{c__, 2}, 'matches')
            pattern__ = eval(checks__{c__, 3});
            ok__ = ischar(value__) && ~isempty(regexp(value__, pattern__, 'once'));
        else
            expected__ = eval(checks__{c__, 3});
            ok__ = isequal(value__, expected__) && strcmp(class(value__), class(expected__));
        end
        if ~ok__
            faults__{end + 1} = sprintf('%s: %s is %s, the text shows %s %s', code__, checks__{c__, 1}, ...
                                        strtrim(disp_text(value__)), checks__{c__, 2}, checks__{c__, 3}); %#ok<AGROW>
        end
    end
end
faults = faults__;
end

function [code, comment] = split_comment(line)
% A line's code and the text of its comment (after "% "), quotes respected.
code = line;
comment = '';
at = find(scan_code(line) & line == '%', 1);
if ~isempty(at)
    code = line(1:at - 1);
    comment = strtrim(line(at + 1:end));
end
end

function names = shown_names(code)
% The names a statement line shows: none when it ends with a semicolon or
% is a command in command syntax (pkg load NAME), which shows only what it
% prints; else the names it assigns, a bare variable's own name, or ans for
% any other bare expression.
code = strtrim(code);
names = {};
if isempty(code) || code(end) == ';'
    return
end
statements = split_top(code, ';');
statement = strtrim(statements{end});
multi = regexp(statement, '^\[([\w\s,~]+)\]\s*=(?!=)', 'tokens', 'once');
single = regexp(statement, '^(\w+)\s*=(?!=)', 'tokens', 'once');
if any(strcmp(statement, {'end', 'endfor', 'endif', 'endwhile'}))
    return   % a loop on one line shows what its body shows: here nothing
end
bare = regexp(statement, '^([A-Za-z]\w*)$', 'tokens', 'once');
command = ~isempty(regexp(statement, '^[A-Za-z]\w*\s+[A-Za-z][^=()]*$', 'once'));
if ~isempty(multi)
    names = regexp(multi{1}, '\w+', 'match');
elseif ~isempty(single)
    names = single;
elseif ~isempty(bare)
    names = bare;
elseif ~command
    names = {'ans'};
end
end

function checks = parse_checks(comment)
% {NAME, '=' or 'matches', EXPR} of each check the comment gives.
checks = cell(0, 3);
items = split_top(cut_prose(comment), ', ');
for k = 1:numel(items)
    t = regexp(items{k}, '^(\w+) (=|matches) (.+)$', 'tokens', 'once');
    if isempty(t)
        checks = cell(0, 3);   % not a check: prose
        return
    end
    checks(end + 1, :) = t; %#ok<AGROW>
end
end

function text = cut_prose(comment)
% The comment up to its first ": " outside brackets and quotes.
text = comment;
parts = split_top(comment, ': ');
if ~isempty(parts)
    text = parts{1};
end
end

function parts = split_top(text, sep)
% TEXT split at each SEP outside brackets and quotes.
[code, depth] = scan_code(text);
parts = {};
from = 1;
for at = strfind(text, sep)
    if at >= from && code(at) && depth(at) == 0
        parts{end + 1} = text(from:at - 1); %#ok<AGROW>
        from = at + numel(sep);
    end
end
parts{end + 1} = text(from:end);
end

function yes = ends_with(text, tail)
yes = numel(text) >= numel(tail) && strcmp(text(end - numel(tail) + 1:end), tail);
end

function text = disp_text(value)
% A value as one line of text, for a fault's message.
text = regexprep(strtrim(evalc('disp(value)')), '\s+', ' ');
if ~strcmp(class(value), 'double')
    text = sprintf('%s (%s)', text, class(value));
end
end
