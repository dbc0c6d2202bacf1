function cases = test_island_labels()
%TEST_ISLAND_LABELS  island_labels: small cases, random graphs against a
%   breadth-first search and against the host's dmperm, unsymmetric patterns
%   against a traversal in the documented order, and every error.
if exist('island_labels') ~= 3 %#ok<EXIST>
    suite_missing('no island_labels plug-in here');
end
cases = {@small_patterns, @mixed_labelling, @output_kinds, @argument_errors, ...
         @no_output_requested, @random_symmetric, @random_unsymmetric, ...
         @damaged_row_indices};
end

function small_patterns()
% {pattern, expected labels, expected count}
table = {
    sparse(1, 1),                                    1,           1
    sparse(5, 5),                                    1:5,         5
    sparse([1 4 2 3], [4 1 3 2], 1, 4, 4),           [1 2 2 1],   2
    sparse(2, 1, 1, 2, 2),                           [1 1],       1
    sparse(ones(3)),                                 [1 1 1],     1
    sparse(eye(4)),                                  1:4,         4
    sparse([2 3 4 5], [1 2 3 4], 1, 5, 5) + sparse([1 2 3 4], [2 3 4 5], 1, 5, 5), ...
                                                     ones(1, 5),  1
    sparse([3 1 5 3], [1 3 3 5], -2, 6, 6),          [1 2 1 3 1 4], 4
    sparse(logical([0 0 1; 0 0 0; 1 0 0])),          [1 2 1],     2
    sparse(0, 0),                                    zeros(1, 0), 0
};
for k = 1:size(table, 1)
    [labels, count] = island_labels(table{k, 1});
    check_labels(labels, count, table{k, 2}, table{k, 3}, sprintf('case %d', k));
end
end

function mixed_labelling()
% A later component reaching an earlier one: {pattern, earlier label, label}
table = {
    sparse(1, 2, 1, 2, 2),              1, 2
    sparse([3 3], [1 2], 1, 3, 3),      1, 2
    sparse(1, 3, 1, 3, 3),              1, 3
    sparse(logical(sparse(1, 2, 1, 2, 2))), 1, 2
};
mixed = suite_errors('island_labels').Mixed;
for k = 1:size(table, 1)
    suite_expect_error('island_labels', mixed.id, sprintf(mixed.message, table{k, 2}, table{k, 3}), ...
                       2, table{k, 1});
end
end

function output_kinds()
% The label row is 1-by-n uint32 and the count a 1-by-1 double, for every kind
% of pattern, and a logical pattern labels like the double one.
for n = [1 2 7]
    A = sprand(n, n, 0.5);
    A = A + A';
    [labels, count] = island_labels(A);
    suite_assert(strcmp(class(labels), 'uint32') && isequal(size(labels), [1 n]), ...
                 'labels of n = %d: %s of size %s', n, class(labels), mat2str(size(labels)));
    suite_assert(strcmp(class(count), 'double') && isequal(size(count), [1 1]) ...
                 && isreal(count), 'count of n = %d: %s of size %s', n, class(count), ...
                 mat2str(size(count)));
    [llabels, lcount] = island_labels(A ~= 0);
    suite_assert(isequal(llabels, labels) && isequal(lcount, count), ...
                 'logical pattern of n = %d labels differently', n);
end
end

function argument_errors()
S = sparse(2, 2);
e = suite_errors('island_labels');
% {error, outputs, inputs}
table = {
    e.Inputs,  0, {}
    e.Inputs,  1, {}
    e.Inputs,  2, {}
    e.Inputs,  0, {S, S}
    e.Inputs,  2, {S, S}
    e.Inputs,  3, {S, S}
    e.Outputs, 1, {S}
    e.Outputs, 3, {S}
    e.Outputs, 1, {ones(2, 3)}
    e.Kind,    2, {eye(2)}
    e.Kind,    2, {ones(2, 3)}
    e.Kind,    2, {sparse([1 2i; 0 1])}
    e.Kind,    2, {sparse([1 2i 0; 0 1 0])}
    e.Kind,    2, {uint32([0 1; 1 0])}
    e.Kind,    2, {'ab'}
    e.Square,  2, {sparse(2, 3)}
    e.Square,  2, {sparse(3, 2)}
    e.Square,  2, {sparse(0, 1)}
    e.Square,  2, {sparse(logical([1 0 1]))}
};
for k = 1:size(table, 1)
    suite_expect_error('island_labels', table{k, 1}.id, table{k, 1}.message, table{k, 2}, ...
                       table{k, 3}{:});
end
end

function no_output_requested()
% One input and no output: the call returns at once, whatever the input.
inputs = {sparse(2, 2), eye(2), ones(2, 3), sparse([1 2i; 0 1]), sparse(2, 3), ...
          sparse(1, 2, 1, 2, 2), 'text'};
for k = 1:numel(inputs)
    [err, out] = suite_call(@island_labels, 0, inputs{k});
    suite_assert(isempty(err), 'input %d: error "%s"', k, suite_message_of(err));
    suite_assert(isempty(out), 'input %d: a value without an output requested', k);
end
end

function random_symmetric()
% Symmetric patterns: the components of a breadth-first search and of the
% host's own dmperm, numbered in the order of their smallest vertices.
rng(1);
for n = [1 2 3 10 50 300 2000]
    for degree = [0.3 1 2.5]
        A = sprand(n, n, min(1, degree / n));
        A = A + A';
        if n > 5
            A = A + sparse(1:n, 1:n, -2 * (rand(1, n) > 0.5), n, n);   % some negative
        end
        [labels, count] = island_labels(A);
        what = sprintf('n = %d, degree %.1f', n, degree);
        [want, wcount] = bfs_components(A);
        check_labels(labels, count, want, wcount, [what ' (breadth-first search)']);
        [want, wcount] = dmperm_components(A);
        check_labels(labels, count, want, wcount, [what ' (dmperm)']);
    end
end
% Many components of known vertex sets, mixed in a random order.
n = 500;
block = randi(40, 1, n);
[i, j] = find(sprand(n, n, 0.05));
keep = block(i) == block(j);
A = sparse(i(keep), j(keep), 1, n, n);
A = A + A' + sparse(1:n, 1:n, 1);
[labels, count] = island_labels(A);
[want, wcount] = bfs_components(A);
check_labels(labels, count, want, wcount, 'blocks (breadth-first search)');
[want, wcount] = dmperm_components(A);
check_labels(labels, count, want, wcount, 'blocks (dmperm)');
end

function random_unsymmetric()
% Patterns that are not symmetric: labels, or the mixed-labelling error with
% its two labels, as a traversal of the documented order finds them.
rng(2);
mixed = suite_errors('island_labels').Mixed;
errors = 0;
for trial = 1:200
    n = randi(40);
    A = sprand(n, n, min(1, rand * 3 / n));
    [want, wcount, pair] = ordered_traversal(A);
    what = sprintf('trial %d (n = %d)', trial, n);
    if isempty(pair)
        [labels, count] = island_labels(A);
        check_labels(labels, count, want, wcount, what);
    else
        errors = errors + 1;
        [err, out] = suite_call(@island_labels, 2, A);
        expected = sprintf(mixed.message, pair(1), pair(2));
        suite_assert(~isempty(err) && strcmp(err.identifier, mixed.id) ...
                     && suite_message_is(err.message, 'island_labels', expected) ...
                     && isempty(out), '%s: "%s", expected "%s"', what, suite_message_of(err), expected);
    end
end
suite_assert(errors > 20 && errors < 180, 'only %d of 200 trials meet the error', errors);
end

% ---- oracles -------------------------------------------------------------

function [labels, count] = bfs_components(A)
% Components of the pattern of A + A' by breadth-first search from each
% unlabelled vertex in turn, lowest first.
n = size(A, 1);
G = (A ~= 0) | (A ~= 0)';
labels = zeros(1, n);
count = 0;
for s = 1:n
    if labels(s) == 0
        count = count + 1;
        labels(s) = count;
        queue = s;
        head = 1;
        while head <= numel(queue)
            v = queue(head);
            head = head + 1;
            u = find(G(:, v))';
            u = u(labels(u) == 0);
            labels(u) = count;
            queue = [queue u]; %#ok<AGROW>
        end
    end
end
end

function [labels, count] = dmperm_components(A)
% Components from the host's Dulmage-Mendelsohn decomposition: with a
% zero-free diagonal, the blocks of a symmetric pattern are its components.
n = size(A, 1);
G = double((A ~= 0) | (A ~= 0)') + speye(n);
[p, ~, r] = dmperm(G);
block = zeros(1, n);
for b = 1:numel(r) - 1
    block(p(r(b):r(b + 1) - 1)) = b;
end
[labels, count] = renumber(block);
end

function [labels, count, pair] = ordered_traversal(A)
% The labelling in the command's own order: from vertex 1, then from the
% lowest unlabelled vertex, a depth-first traversal with a stack, taking
% column v's rows in storage order; reaching a vertex of an earlier component
% stops with pair = [its label, the current label].
n = size(A, 1);
labels = zeros(1, n);
count = 0;
pair = [];
start = 1;
while ~isempty(start)
    label = count + 1;
    labels(start) = label;
    stack = start;
    while ~isempty(stack)
        v = stack(end);
        stack(end) = [];
        for u = find(A(:, v))'
            if labels(u) == 0
                labels(u) = label;
                stack(end + 1) = u; %#ok<AGROW>
            elseif labels(u) ~= label
                pair = [labels(u) label];
                return
            end
        end
    end
    count = count + 1;
    start = find(labels == 0, 1);
end
end

% ---- helpers -------------------------------------------------------------

function [labels, count] = renumber(block)
% Number the distinct values of block 1, 2, ... in the order of first sight.
labels = zeros(1, numel(block));
count = 0;
seen = zeros(1, max([block 0]));
for v = 1:numel(block)
    if seen(block(v)) == 0
        count = count + 1;
        seen(block(v)) = count;
    end
    labels(v) = seen(block(v));
end
end

function check_labels(labels, count, want, wcount, what)
suite_assert(strcmp(class(labels), 'uint32') && isequal(size(labels), [1 numel(want)]), ...
             '%s: labels are %s of size %s', what, class(labels), mat2str(size(labels)));
suite_assert(isequal(double(labels), double(want)), '%s: labels %s, expected %s', what, ...
             short(labels), short(want));
suite_assert(strcmp(class(count), 'double') && isequal(count, wcount), ...
             '%s: count %s, expected %d', what, mat2str(count), wcount);
end

function text = short(v)
text = mat2str(double(v(1:min(end, 12))));
if numel(v) > 12
    text = [text '...'];
end
end

function damaged_row_indices()
% A MAT-file may hold a sparse matrix whose stored row indices lie outside
% 1..n; the host's loader takes them as they are.  The call ends with an
% error (or the mixed labelling met before the row), never out of bounds.
% {0-based rows, column starts, identifier, message}
e = suite_errors('island_labels');
outside = {e.RowOutside.id, e.RowOutside.message};
table = {
    [1 3],          [0 1 2 2],  outside{:}
    [1 100000000],  [0 1 2 2],  outside{:}
    [1 0 2 1 3],    [0 1 3 5],  outside{:}
    [0 9],          [0 0 2 2],  e.Mixed.id, sprintf(e.Mixed.message, 1, 2)
};
file = [tempname() '.mat'];
cleanup = onCleanup(@() delete(file));
for k = 1:size(table, 1)
    suite_sparse_file(file, 3, table{k, 1}, table{k, 2});
    loaded = load(file);
    suite_expect_error('island_labels', table{k, 3}, table{k, 4}, 2, loaded.sA);
end
end
