function crash_case(which)
%CRASH_CASE  Run one case of crash_cases and print how it ended.
%   crash_case(K) makes case K's arguments, calls its command and prints
%     OUTCOME ok        a result of the shape the command's help gives
%     OUTCOME none      no result (none requested, none given)
%     OUTCOME error MESSAGE   the error the call raised
%     OUTCOME wrong WHAT      a result of another shape, or a result too many
%   and, after a result, DETAIL with dataaddr's text.  crash_case('list')
%   prints each case as: number, command, name, expected ending (tabs between).
%   Needs suite_call (tests/octave) on the path.
cases = crash_cases();
if ischar(which)
    for k = 1:numel(cases)
        fprintf('%d\t%s\t%s\t%s\n', k, cases(k).command, cases(k).name, cases(k).expect);
    end
    return
end
c = cases(which);
args = make_args(c);
[err, out] = suite_call(str2func(c.command), c.nout, args{:});
if ~isempty(err)
    fprintf('OUTCOME error %s\n', strip_name(err.message, c.command));
    return
end
[outcome, detail] = judge(c, args, out);
fprintf('OUTCOME %s\n', outcome);
if ~isempty(detail)
    fprintf('DETAIL %s\n', detail);
end
end

% The case's arguments: its expressions evaluated with x, the kind's value,
% and sz, the size the host gives it (never a class's own size method).
function args = make_args(c)
x = eval(c.kind);
sz = builtin('size', x);
args = cell(1, numel(c.args));
for k = 1:numel(c.args)
    args{k} = eval(c.args{k});
end
end

function message = strip_name(message, command)
prefix = [command ': '];
if strncmp(message, prefix, numel(prefix))
    message = message(numel(prefix) + 1:end);
end
end

% Whether the outputs are what the command's help says it returns.
function [outcome, detail] = judge(c, args, out)
detail = '';
if isempty(out)
    outcome = 'none';
    return
end
switch c.command
    case 'dataaddr'
        % 1-by-k hexadecimal digits, 1 <= k <= 8, no leading zero.
        t = out{1};
        ok = ischar(t) && size(t, 1) == 1 && numel(t) >= 1 && numel(t) <= 8 && ...
             all(ismember(t, '0123456789ABCDEF')) && (numel(t) == 1 || t(1) ~= '0');
        outcome = pick(ok, 'text of hexadecimal digits');
        if ischar(t)
            detail = t(:)';
        end
    case 'island_labels'
        % A 1-by-n uint32 row of labels 1..count, count a double scalar.
        if c.nout == 0
            outcome = 'wrong an output with none requested';
            return
        end
        [labels, count] = out{:};
        n = size(args{1}, 2);
        ok = isa(labels, 'uint32') && isequal(size(labels), [1, n]) && isa(count, 'double') && ...
             isscalar(count) && isreal(count) && all(labels >= 1) && ...
             count == max([0, double(labels)]);
        outcome = pick(ok, 'labels row and count');
    case 'kernel_bank_smooth'
        % A full real double of A's size.
        B = out{1};
        ok = isa(B, 'double') && ~issparse(B) && isreal(B) && isequal(size(B), size(args{1}));
        outcome = pick(ok, sprintf('B of size %s for A of size %s', mat2str(size(B)), ...
                                   mat2str(size(args{1}))));
end
end

function outcome = pick(ok, what)
if ok
    outcome = 'ok';
else
    outcome = ['wrong ' what];
end
end
