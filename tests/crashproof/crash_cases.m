function cases = crash_cases()
%CRASH_CASES  Every command called with one value of every kind the host has,
%   in every argument position, and with wrong argument counts: what each
%   call must end with.  Each case runs in a child host process (crash_case,
%   run.py), so that a call that ends the host shows as a failed case.
%
%   A case is a struct: name, command, nout (outputs requested), args (host
%   expressions, evaluated with x, the kind's value, and sz, its size) and
%   expect, one of
%     'ok'      a result of the shape the help gives (crash_case checks it);
%     '"0"'     dataaddr's text "0", the text of a null address;
%     'none'    no result at all (island_labels with no output requested);
%     anything else: the command's error message.
%   The tables below name each error as the command's table of errors does
%   (COMMAND/errors.txt, suite_errors).
tables = struct();
for command = {'dataaddr', 'island_labels', 'kernel_bank_smooth'}
    tables.(command{1}) = suite_errors(command{1});
end

% One row per kind: name, expression, then what each command makes of it:
% dataaddr(x); [labels, count] = island_labels(x); and kernel_bank_smooth
% with x as A (bank 1, I ones of A's rows and columns), as the bank (A and I
% 3-by-3) and as I (A random of I's rows and columns, a bank of nine 1-by-1
% kernels).
text = 'ok';
kinds = {
%   kind                  expression                       dataaddr il        A        bank        I
    'function handle',    '@sin',                          '"0"',   'Kind',   'AKind', 'BankKind', 'IKind'
    'classdef object',    'containers.Map()',              '"0"',   'Kind',   'AKind', 'BankKind', 'IKind'
    'cell',               '{1, 2, 3}',                     text,    'Kind',   'AKind', 'BankKind', 'IKind'
    'struct',             'struct(''a'', 1)',              text,    'Kind',   'AKind', 'BankKind', 'IKind'
    'struct array',       'struct(''a'', {1, 2, 3})',      text,    'Kind',   'AKind', 'BankKind', 'IKind'
    'char',               '''abc''',                       text,    'Kind',   'AKind', 'BankKind', 'IKind'
    'empty char',         '''''',                          text,    'Kind',   'AKind', 'Odd',      'IKind'
    'logical',            'true(3)',                       text,    'Kind',   'AKind', 'BankKind', 'IKind'
    'int8',               'int8([1 2 3])',                 text,    'Kind',   'AKind', 'BankKind', 'IKind'
    'uint8',              'uint8([1 2 3])',                text,    'Kind',   'AKind', 'BankKind', 'IKind'
    'int16',              'int16([1 2 3])',                text,    'Kind',   'AKind', 'BankKind', 'IKind'
    'uint16',             'uint16([1 2 3])',               text,    'Kind',   'AKind', 'BankKind', 'IKind'
    'int32',              'int32([1 2 3])',                text,    'Kind',   'AKind', 'BankKind', 'IKind'
    'uint32',             'uint32([1 2 3])',               text,    'Kind',   'AKind', 'BankKind', 'IKind'
    'int64',              'int64([1 2 3])',                text,    'Kind',   'AKind', 'BankKind', 'IKind'
    'uint64',             'uint64([1 2 3])',               text,    'Kind',   'AKind', 'BankKind', 'IKind'
    'single',             'single(magic(3))',              text,    'Kind',   'AKind', 'BankKind', 'IKind'
    'complex',            '[1 + 2i, 3, 4]',                text,    'Kind',   'AKind', 'BankKind', 'IKind'
    'sparse',             'sparse(eye(3))',                text,    'ok',     'AKind', 'BankKind', 'IKind'
    'sparse logical',     'sparse(logical(eye(3)))',       text,    'ok',     'AKind', 'BankKind', 'IKind'
    'sparse complex',     'sparse([1i 0 0; 0 1 0; 0 0 1])',text,    'Kind',   'AKind', 'BankKind', 'IKind'
    'sparse 2-by-3',      'sparse(2, 3)',                  text,    'Square', 'AKind', 'Odd',      'IKind'
    'sparse 0-by-0',      'sparse(0, 0)',                  text,    'ok',     'AKind', 'Odd',      'IKind'
    'empty 0-by-0',       '[]',                            text,    'Kind',   'ok',    'Odd',      'ok'
    'empty 0-by-3',       'zeros(0, 3)',                   text,    'Kind',   'ok',    'Odd',      'ok'
    'empty 3-by-0',       'zeros(3, 0)',                   text,    'Kind',   'ok',    'Odd',      'ok'
    'empty 0-by-3-by-2',  'zeros(0, 3, 2)',                text,    'Kind',   'A2D',   'Odd',      'I2D'
    'double matrix',      'magic(3)',                      text,    'Kind',   'ok',    'ok',       'ok'
    '3-D',                'rand(3, 3, 2)',                 text,    'Kind',   'A2D',   'ok',       'I2D'
    '4-D',                'rand(3, 3, 1, 2)',              text,    'Kind',   'A2D',   'ok',       'I2D'
    'range',              '1:3',                           text,    'Kind',   'ok',    'ok',       'ok'
    'NaN',                'NaN',                           text,    'Kind',   'ok',    'ok',       'Index'
    'Inf',                'Inf',                           text,    'Kind',   'ok',    'ok',       'Index'
    '-Inf',               '-Inf',                          text,    'Kind',   'ok',    'ok',       'Index'
    'huge scalar',        'realmax',                       text,    'Kind',   'ok',    'ok',       'Index'
};

fill = 'ones(sz(1), prod(sz(2:end)))';   % I of A's rows and columns
calls = {
%   command               nout  args, with x the kind's value
    'dataaddr',           1,    {'x'}
    'island_labels',      2,    {'x'}
    'kernel_bank_smooth', 1,    {'x', '1', fill}
    'kernel_bank_smooth', 1,    {'magic(3)', 'x', 'ones(3)'}
    'kernel_bank_smooth', 1,    {['rand(size(' fill '))'], 'ones(1, 1, 9)', 'x'}
};
where = {'', '', '/A', '/bank', '/I'};

cases = struct('name', {}, 'command', {}, 'nout', {}, 'kind', {}, 'args', {}, 'expect', {});
for c = 1:size(calls, 1)
    for k = 1:size(kinds, 1)
        cases(end + 1) = make_case(tables, [calls{c, 1} where{c} '/' kinds{k, 1}], calls{c, 1}, ...
                                   calls{c, 2}, kinds{k, 2}, calls{c, 3}, kinds{k, 2 + c}); %#ok<AGROW>
    end
end

% Argument counts and no output requested: {command, name, nout, kind, args, expect}.
counts = {
    'dataaddr',           'no input',                   1, '1',          {},                          'Inputs'
    'dataaddr',           'two inputs',                 1, '1',          {'x', 'x'},                  'Inputs'
    'dataaddr',           'two outputs',                2, '1',          {'x'},                       'Outputs'
    'dataaddr',           'no output requested',        0, 'magic(3)',   {'x'},                       'ok'
    'dataaddr',           'no output, function handle', 0, '@sin',       {'x'},                       '"0"'
    'island_labels',      'no input',                   2, '1',          {},                          'Inputs'
    'island_labels',      'two inputs',                 2, 'speye(3)',   {'x', 'x'},                  'Inputs'
    'island_labels',      'one output',                 1, 'speye(3)',   {'x'},                       'Outputs'
    'island_labels',      'three outputs',              3, 'speye(3)',   {'x'},                       'Outputs'
    'island_labels',      'no output requested',        0, 'speye(3)',   {'x'},                       'none'
    'island_labels',      'no output, function handle', 0, '@sin',       {'x'},                       'none'
    'kernel_bank_smooth', 'no input',                   1, '1',          {},                          'Inputs'
    'kernel_bank_smooth', 'two inputs',                 1, '1',          {'x', 'x'},                  'Inputs'
    'kernel_bank_smooth', 'two inputs, handles',        1, '@sin',       {'x', 'x'},                  'Inputs'
    'kernel_bank_smooth', 'four inputs, a handle last', 1, '@sin',       {'1', '1', '1', 'x'},        'ok'
    'kernel_bank_smooth', 'two outputs',                2, '1',          {'x', 'x', 'x'},             'Outputs'
    'kernel_bank_smooth', 'no output requested',        0, '1',          {'x', 'x', 'x'},             'Outputs'
    'kernel_bank_smooth', 'no output, function handle', 0, '@sin',       {'x', 'x', 'x'},             'Outputs'
    'kernel_bank_smooth', 'the 3-D image of a report',  1, 'rand(4, 4, 3)', {'x', 'ones(3)', 'ones(4, 4, 3)'}, 'A2D'
};
for k = 1:size(counts, 1)
    cases(end + 1) = make_case(tables, [counts{k, 1} '/' counts{k, 2}], counts{k, 1}, counts{k, 3}, ...
                               counts{k, 4}, counts{k, 5}, counts{k, 6}); %#ok<AGROW>
end
end

function c = make_case(tables, name, command, nout, kind, args, expect)
% A case; an expected error named as in the command's table, its message.
if isfield(tables.(command), expect)
    expect = tables.(command).(expect).message;
end
c = struct('name', name, 'command', command, 'nout', nout, 'kind', kind, 'args', {args}, ...
           'expect', expect);
end
